#pragma once
#include "commands/dispatcher.h"

namespace qm::syscheck {

// system_check, and ptrace_fix / recording_fix, which answer the same
// report and change nothing on the machine.
void register_syscheck_commands(commands::CommandTable& table);

}  // namespace qm::syscheck
