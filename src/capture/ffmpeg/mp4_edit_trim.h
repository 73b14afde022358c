#pragma once
// Shortening what an MP4's video track shows without touching its samples.
// A stream copy that ends a clip must keep every frame the last shown ones
// are decoded from, and with B-frames a few of those come after the end in
// display order: the track's edit list then says where its picture ends.
#include <filesystem>

#include "util/result.h"

namespace qm::capture {

// Makes the first video track of a whole (not fragmented) MP4 end its
// presentation `seconds` after it begins, and the track's and the movie's
// lengths say so. Only ever shortens; the file keeps its size.
Result<void> mp4_video_shown_for(const std::filesystem::path& path, double seconds);

}  // namespace qm::capture
