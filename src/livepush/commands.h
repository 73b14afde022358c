#pragma once
#include "commands/dispatcher.h"

namespace qm::livepush {

// livepush_apply.
void register_livepush_commands(commands::CommandTable& table);

}  // namespace qm::livepush
