#pragma once
// Seconds as ffmpeg's command line takes them: plain decimal with the fewest
// digits that read back to the same double, no exponent, no trailing ".0"
// (3 is "3", twelve and a half "12.5").
#include <string>

namespace qm::capture {

std::string seconds_text(double seconds);

}  // namespace qm::capture
