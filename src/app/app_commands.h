#pragma once
#include "commands/dispatcher.h"

namespace qm::app {

// Fills the command table with every command of the program, each declared
// by the subsystem that registers it.
void register_all_commands(commands::CommandTable& table);

}  // namespace qm::app
