#pragma once
// One frame of a clip as a small JPEG for the clip library.
#include <filesystem>

#include "util/result.h"

namespace qm::capture {

// The frame at `seconds` (a negative time is the first frame), 320 pixels
// wide, written to `destination` (replaced when it exists).
Result<void> clip_thumbnail_extract(const std::filesystem::path& video, double seconds,
                                    const std::filesystem::path& destination);

}  // namespace qm::capture
