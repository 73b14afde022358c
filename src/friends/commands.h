#pragma once
// The friends panel's three commands: open or close the panel, ask for a
// scan now, and read the last published snapshot. None waits for a scan:
// the worker answers with a later `friends` event.
#include "commands/dispatcher.h"

namespace qm::friends {

void register_friends_commands(commands::CommandTable& table);

}  // namespace qm::friends
