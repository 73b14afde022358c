#include "lfg/manager.h"

#include "lfg/state.h"

namespace qm::lfg {

LfgManager::LfgManager() : ws::SocketManager<LfgCommand>(lfg_state_payload(LfgState{})) {}

std::shared_ptr<LfgManager> lfg_manager_new() { return std::make_shared<LfgManager>(); }

void lfg_report_in_match(LfgManager& manager, bool in_match) {
  {
    std::lock_guard lock(manager.last_in_game_mutex);
    if (manager.last_in_game == in_match) return;
    manager.last_in_game = in_match;
  }
  (void)manager.command_tx.send(SetInGame{in_match});
}

}  // namespace qm::lfg
