#include "friends/commands.h"

#include "friends/manager.h"
#include "util/record_table.h"

namespace qm::friends {
namespace {

using commands::CommandContext;
using commands::NoArgs;

struct ActiveArgs {
  bool active = false;
};

const record::Codec& codec_for(record::Tag<ActiveArgs>) {
  static const record::RecordCodec codec("FriendsActiveArgs", {record::required<&ActiveArgs::active>("active")});
  return codec;
}

}  // namespace

void register_friends_commands(commands::CommandTable& table) {
  table.sync("friends_set_active",
             [](CommandContext&, const ActiveArgs& args, FriendsManager& manager) -> Result<void> {
               manager.active = args.active;
               (void)manager.commands.send(friends_set_active_message(args.active));
               return Ok();
             });
  table.sync("get_friends_status",
             [](CommandContext&, const NoArgs&, FriendsManager& manager) -> Result<FriendsSnapshot> {
               return friends_snapshot_shown(manager.shared->get());
             });
  table.sync("friends_refresh", [](CommandContext&, const NoArgs&, FriendsManager& manager) -> Result<void> {
    (void)manager.commands.send(Refresh{});
    return Ok();
  });
}

}  // namespace qm::friends
