#pragma once
#include "commands/dispatcher.h"

namespace qm::diag {

// log_level_get, log_level_set, diagnostics_export and open_log_folder.
void register_diag_commands(commands::CommandTable& table);

}  // namespace qm::diag
