#include "friends/manager.h"


namespace qm::friends {

void friends_main_window_hidden(FriendsManager& manager) {
  // The panel went with the window: the poller offers no game target for it.
  manager.active = false;
  (void)manager.commands.send(friends_set_active_message(false));
}

}  // namespace qm::friends
