#pragma once
// The presence commands: `discord_apply` and `discord_status`.
#include "commands/dispatcher.h"

namespace qm::discord {

void register_discord_commands(commands::CommandTable& table);

}  // namespace qm::discord
