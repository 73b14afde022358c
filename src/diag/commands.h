#pragma once
#include "commands/dispatcher.h"

namespace qm::diag {

// log_level_get, log_level_set and diagnostics_export.
void register_diag_commands(commands::CommandTable& table);

}  // namespace qm::diag
