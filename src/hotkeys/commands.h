#pragma once
// The interface's hotkey commands.
#include "commands/dispatcher.h"

namespace qm::hotkeys {

// hotkey_get_all, hotkey_rebind, hotkey_reset and hotkey_clear.
void register_hotkey_commands(commands::CommandTable& table);

}  // namespace qm::hotkeys
