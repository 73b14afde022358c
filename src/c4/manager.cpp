#include "c4/manager.h"

#include "c4/state.h"

namespace qm::c4 {

C4Manager::C4Manager() : ws::SocketManager<C4Command, C4Document>(c4_document(C4State{}, ""), "c4") {}

std::shared_ptr<C4Manager> c4_manager_new() { return std::make_shared<C4Manager>(); }

void c4_main_window_hidden(C4Manager& manager) {
  // The board went with the window: the worker stops its work for it.
  (void)manager.command_tx.send(c4_set_active_message(false));
}

}  // namespace qm::c4
