#include "friends/manager.h"

#include "shell_interface/main_window_events.h"

namespace qm::friends {

void friends_follow_main_window(const shell::AppHandle& app) {
  // The panel went with the window: the poller offers no game target for it.
  shell::on_main_window_hidden(app, [](const shell::AppHandle& app) {
    if (auto manager = app.state<FriendsManager>()) {
      manager->active = false;
      (void)manager->commands.send(friends_set_active_message(false));
    }
  });
}

}  // namespace qm::friends
