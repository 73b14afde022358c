#pragma once
// A clip file just written and what it holds: its thumbnail, its streams
// and its length, taken from the cut that wrote it wherever they can be:
// reading the clip again would cost as much as writing it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/ffmpeg/probe.h"
#include "capture/triggers/clip_name.h"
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

// Cuts `duration` seconds of `recording` from `start` into `names.writing`
// with its thumbnail, then renames the whole file to `names.written`. An MP4
// recording is cut inside the program, the thumbnail from the keyframe of
// the cut nearest `thumbnail_time` of the length; a Matroska one (or one the
// program's own cut cannot read) by ffmpeg, whose frame is then taken from
// the clip as written_clip_read takes it. A recording whose end was not on
// disk yet gives a shorter clip than asked for. Fails as clip_cut fails,
// leaving no file and no thumbnail behind.
Result<WrittenClip> clip_write(const std::filesystem::path& recording, double start, double duration,
                               const ClipStagedNames& names, std::string_view stem,
                               const ThumbnailTime& thumbnail_time);

}  // namespace qm::capture
