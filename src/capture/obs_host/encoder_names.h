#pragma once
// Names of the capture library's video encoder types: the short display
// name kept with a capture run, the identifier written in log lines, and
// the ordered, duplicate-free list of encoders a recording tries.
#include <string>
#include <string_view>
#include <vector>

namespace qm::capture {

// "NVENC H.264", "x264 (CPU)", …; a type outside the table gives its log
// identifier.
std::string encoder_display_name(std::string_view type_id);

// A known type in capital letters ("OBS_X264"); any other as
// Other("the_id").
std::string encoder_log_name(std::string_view type_id);

// "[OBS_X264, Other(\"x\")]".
std::string encoder_log_list(const std::vector<std::string>& type_ids);

// Appends `type_id` unless the list holds the same id (byte for byte).
void encoder_candidate_push(std::vector<std::string>& candidates, std::string_view type_id);

}  // namespace qm::capture
