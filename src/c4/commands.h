#pragma once
// The fifteen `c4_` commands: each decodes its arguments into one typed
// command for the "c4-ws" worker, or copies the worker's last document. The
// worker builds the messages; a command never waits for it.
#include "commands/dispatcher.h"

namespace qm::c4 {

void register_c4_commands(commands::CommandTable& table);

}  // namespace qm::c4
