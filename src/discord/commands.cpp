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
    if (auto manager = c.app().state<DiscordManager>()) status = discord_status_query(*manager);
    Json reply = Json::object();
    reply["connected"] = status.connected;
    reply["enabled"] = status.enabled;
    return reply;
  });
}

}  // namespace qm::discord
