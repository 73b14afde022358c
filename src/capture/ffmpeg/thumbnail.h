#pragma once
// One frame of a clip as a small JPEG for the clip library.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/ffmpeg/probe.h"
#include "util/result.h"

namespace qm::capture {

// The options of an output that makes the first frame reaching it a JPEG
// 320 pixels wide at `destination` (replaced when it exists), all on one
// thread: a single small picture gains nothing from more.
std::vector<std::string> thumbnail_output_arguments(const std::filesystem::path& destination);

// The frame at `seconds` (a negative time is the first frame), 320 pixels
// wide, written to `destination` (replaced when it exists).
Result<void> clip_thumbnail_extract(const std::filesystem::path& video, double seconds,
                                    const std::filesystem::path& destination);

// The same frame, and what that run of ffmpeg said of the video it opened
// (its streams and duration, as media_probe reads them): a clip just written
// is read once for both. No probe when ffmpeg could not be started.
struct ThumbnailRun {
  Result<void> thumbnail;
  std::optional<MediaProbe> probe;
};
ThumbnailRun clip_thumbnail_and_probe(const std::filesystem::path& video, double seconds,
                                      const std::filesystem::path& destination);

}  // namespace qm::capture
