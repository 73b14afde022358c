#pragma once
// The "c4-ws" worker of the board game. Until its connection lands it takes
// the manager's messages and keeps nothing of them.
#include <memory>

#include "c4/manager.h"
#include "handle/app_handle.h"
#include "util/channel.h"
#include "util/json.h"

namespace qm::c4 {

// The message the `c4_set_active` command sends.
inline Json c4_set_active_message(bool active) { return Json{{"kind", "set_active"}, {"active", active}}; }

// Serves the channel until every sender is gone.
inline void c4_thread(shell::AppHandle app, Receiver<Json> commands, std::shared_ptr<C4ManagerShared> shared) {
  while (commands.recv()) {
  }
}

}  // namespace qm::c4
