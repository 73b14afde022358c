#pragma once
// The build lab's command bodies.
#include "commands/dispatcher.h"

namespace qm::buildlab {

// buildlab_reload_catalog, buildlab_surface.
void register_buildlab_commands(commands::CommandTable& table);

}  // namespace qm::buildlab
