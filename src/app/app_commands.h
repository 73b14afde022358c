#pragma once
#include "commands/dispatcher.h"

namespace qm::app {

// Registers the command bodies the program has, each under its row; rows
// without a body stay empty.
void register_command_bodies(commands::CommandTable& table);

// Fills the command table with every command of the program: the bodies,
// checked against the rows, and a placeholder for every other row.
void register_all_commands(commands::CommandTable& table);

}  // namespace qm::app
