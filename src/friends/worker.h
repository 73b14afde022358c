#pragma once
// The "friends" worker of the friends panel. Until its connection lands it takes
// the manager's messages and keeps nothing of them.
#include <memory>

#include "friends/manager.h"
#include "handle/app_handle.h"
#include "util/channel.h"
#include "util/json.h"

namespace qm::friends {

// The message the `friends_set_active` command sends.
inline Json friends_set_active_message(bool active) { return Json{{"kind", "set_active"}, {"active", active}}; }

// Serves the channel until every sender is gone.
inline void friends_worker(shell::AppHandle app, Receiver<Json> commands, std::shared_ptr<FriendsManagerShared> shared) {
  while (commands.recv()) {
  }
}

}  // namespace qm::friends
