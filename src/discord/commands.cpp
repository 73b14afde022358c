#include "discord/commands.h"

#include "discord/manager.h"

namespace qm::discord {

using commands::CommandContext;

void register_discord_commands(commands::CommandTable& table) {
  // Both run off the main thread: the worker may be waiting on Discord.
  table.blocking("discord_apply", [](CommandContext& c) -> Result<Json> {
    if (auto manager = c.app().state<DiscordManager>()) discord_apply(c.app(), *manager);
    return Json(nullptr);
  });
  table.blocking("discord_status", [](CommandContext& c) -> Result<Json> {
    DiscordStatus status;
    if (auto manager = c.app().state<DiscordManager>()) {
      // A worker in the middle of a connection attempt cannot answer; it is
      // not connected then, and presence is what the player chose.
      if (auto answered = discord_status_ask(*manager)) status = *answered;
      else status.enabled = presence_update_build(c.app(), PresenceInput{}, false).rich_presence;
    }
    Json reply = Json::object();
    reply["connected"] = status.connected;
    reply["enabled"] = status.enabled;
    return reply;
  });
}

}  // namespace qm::discord
