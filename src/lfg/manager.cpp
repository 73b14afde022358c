#include "lfg/manager.h"

#include "lfg/state.h"

namespace qm::lfg {

LfgManager::LfgManager() : ws::SocketManager<LfgCommand, LfgDocument>(lfg_document(LfgState{}), "lfg") {}

std::shared_ptr<LfgManager> lfg_manager_new() { return std::make_shared<LfgManager>(); }

void lfg_main_window_hidden(LfgManager& manager) {
  // The panel went with the window: the worker stops its work for it.
  (void)manager.command_tx.send(lfg_set_active_message(false));
}

void lfg_report_in_match(LfgManager& manager, bool in_match) {
  bool changed = manager.last_in_game.with([&](std::optional<bool>& last) {
    if (last == in_match) return false;
    last = in_match;
    return true;
  });
  if (changed) (void)manager.command_tx.send(SetInGame{in_match});
}

}  // namespace qm::lfg
