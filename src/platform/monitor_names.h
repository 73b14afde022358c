#pragma once
// Which monitor is plugged into which display output, as the monitors name
// themselves.
#include <map>
#include <string>

namespace qm::platform {

// Output name ("HDMI-1") to monitor name ("DELL U2720Q") for every output
// that is connected and drives a CRTC, read through XRandR on a connection of
// its own. Outputs whose EDID names no monitor are left out, so the map may
// be empty; it is empty too without an X display or RandR.
std::map<std::string, std::string> monitor_names();

}  // namespace qm::platform
