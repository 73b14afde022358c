#pragma once
// The "lfg-ws" worker of the party finder. Until its connection lands it takes
// the manager's messages and keeps nothing of them.
#include <memory>

#include "lfg/manager.h"
#include "handle/app_handle.h"
#include "util/channel.h"
#include "util/json.h"

namespace qm::lfg {

// The message the `lfg_set_active` command sends.
inline Json lfg_set_active_message(bool active) { return Json{{"kind", "set_active"}, {"active", active}}; }

// Serves the channel until every sender is gone.
inline void lfg_thread(shell::AppHandle app, Receiver<Json> commands, std::shared_ptr<LfgManagerShared> shared) {
  while (commands.recv()) {
  }
}

}  // namespace qm::lfg
