#pragma once
// Launch at login: an XDG autostart entry in $XDG_CONFIG_HOME/autostart
// that starts this program with the given arguments.
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::platform {

std::filesystem::path autostart_entry_path();

// True when our entry exists and is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false, as desktop settings tools write it).
Result<bool> autostart_is_enabled();
Result<void> autostart_enable(const std::filesystem::path& program, const std::vector<std::string>& args);
// Removing an entry that does not exist succeeds.
Result<void> autostart_disable();

}  // namespace qm::platform
