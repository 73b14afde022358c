/*
 * Connects the friends panel's commands and its event to the command table. Opening, closing and
 * refreshing put a message in the worker's channel and answer at once, so success says nothing
 * about a scan, and a failed send goes unreported. The status command bypasses the worker and
 * reads the last published snapshot.
 */
#include "friends/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "friends/manager.h"
#include "friends/snapshot.h"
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
  using commands::Declared, commands::Mode;
  commands::Subsystem friends(table, commands::owners::kFriendsQuests);
  friends.event(kFriendsEvent);
  friends.command({"friends_set_active", Declared::Sync, Mode::Sync, {"mgr"}},
                  [](CommandContext&, const ActiveArgs& args, FriendsManager& manager) -> Result<void> {
                    // The poller reads this flag and the worker keeps its own from the message, so
                    // both must change together.
                    manager.active = args.active;
                    (void)manager.commands.send(friends_set_active_message(args.active));
                    return Ok();
                  });
  friends.command({"get_friends_status", Declared::Sync, Mode::Sync, {"mgr"}},
                  [](CommandContext&, const NoArgs&, FriendsManager& manager) -> Result<FriendsSnapshot> {
                    // The shared snapshot holds the raw texts; this is the same repair the event
                    // applies, so both answers agree.
                    return friends_snapshot_shown(manager.shared->get());
                  });
  friends.command({"friends_refresh", Declared::Sync, Mode::Sync, {"mgr"}},
                  [](CommandContext&, const NoArgs&, FriendsManager& manager) -> Result<void> {
                    (void)manager.commands.send(Refresh{});
                    return Ok();
                  });
}

}  // namespace qm::friends
