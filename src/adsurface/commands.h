#pragma once
// The interface's reports of its ad slots: `ad_surface_update`.
#include "commands/dispatcher.h"

namespace qm::adsurface {

void register_ad_surface_commands(commands::CommandTable& table);

}  // namespace qm::adsurface
