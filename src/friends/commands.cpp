#include "friends/commands.h"

#include "friends/manager.h"

namespace qm::friends {

using commands::CommandContext;

void register_friends_commands(commands::CommandTable& table) {
  table.sync("friends_set_active", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<FriendsManager>("mgr"));
    bool active = TRY(c.arg<bool>("active"));
    manager->active = active;
    (void)manager->commands.send(friends_set_active_message(active));
    return nullptr;
  });
  table.sync("get_friends_status", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<FriendsManager>("mgr"));
    return friends_snapshot_serialize(manager->shared->get());
  });
  table.sync("friends_refresh", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<FriendsManager>("mgr"));
    (void)manager->commands.send(Refresh{});
    return nullptr;
  });
}

}  // namespace qm::friends
