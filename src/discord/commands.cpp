#include "discord/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "discord/manager.h"
#include "store/app_store.h"
#include "util/record_table.h"

namespace qm::discord {

using commands::CommandContext;

const record::Codec& codec_for(record::Tag<DiscordStatus>) {
  static const record::RecordCodec codec("DiscordStatus", {record::required<&DiscordStatus::connected>("connected"),
                                                           record::required<&DiscordStatus::enabled>("enabled")});
  return codec;
}

void register_discord_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem discord(table, commands::owners::kFriendsQuests);
  // Both run off the main thread: the worker may be waiting on Discord.
  discord.command({"discord_apply", Declared::Sync, Mode::Blocking},
                  [](CommandContext& c, commands::NoArgs) -> Result<void> {
                    if (auto manager = c.app().state<DiscordManager>())
                      discord_apply(*manager, c.app().state<store::AppStore>().get());
                    return Ok();
                  });
  discord.command(
      {"discord_status", Declared::Sync, Mode::Blocking},
      [](CommandContext& c, commands::NoArgs) -> Result<DiscordStatus> {
        DiscordStatus status;
        if (auto manager = c.app().state<DiscordManager>()) {
          // A worker in the middle of a connection attempt cannot answer; it is
          // not connected then, and presence is what the player chose.
          if (auto answered = discord_status_ask(*manager))
            status = *answered;
          else
            status.enabled =
                presence_update_build(c.app().state<store::AppStore>().get(), PresenceInput{}, false).rich_presence;
        }
        return status;
      });
}

}  // namespace qm::discord
