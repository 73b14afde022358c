#pragma once
// A clip file just written and what it holds: its thumbnail, its streams
// and its length. Each start of ffmpeg costs more than copying a clip, so
// these come from the run that writes the clip wherever they can.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/ffmpeg/probe.h"
#include "util/result.h"

namespace qm::capture {

// The thumbnail is thumbs/<stem>.jpg; a failed one is a WARN and no path.
// `duration` is what the file holds.
struct WrittenClip {
  std::optional<std::string> thumbnail_path;
  std::optional<MediaProbe> probe;
  double duration = 0;
};

// The time of a clip's thumbnail frame for a clip of the given length.
using ThumbnailTime = std::function<double(double duration)>;

// A file already written, read once by ffmpeg: its thumbnail at
// `thumbnail_time` of the clip's length (looked for again within the written
// length when the file is shorter than `requested`), its streams and length.
// `duration` is the probed length, `requested` when ffmpeg told none.
WrittenClip written_clip_read(const std::filesystem::path& clip_path, std::string_view stem, double requested,
                              const ThumbnailTime& thumbnail_time);

// Cuts `duration` seconds of `recording` from `start` into `clip_path` and
// makes its thumbnail in the same run of ffmpeg. A recording whose end was
// not on disk yet gives a shorter clip than asked for; its frame is then
// taken again from within what was written. When that run fails, the clip is
// cut alone and read as written_clip_read reads it, so a thumbnail that
// cannot be made never costs the clip. Fails as clip_cut fails, leaving no
// thumbnail behind.
Result<WrittenClip> clip_write(const std::filesystem::path& recording, double start, double duration,
                               const std::filesystem::path& clip_path, std::string_view stem,
                               const ThumbnailTime& thumbnail_time);

}  // namespace qm::capture
