#pragma once
// A stretch of a recording copied into a clip file by ffmpeg, without
// re-encoding. The recording may still be growing (a fragmented MP4 the
// recorder writes): ffmpeg copies whatever part of the stretch exists.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/ffmpeg/probe.h"
#include "util/result.h"

namespace qm::capture {

// Matroska by the file name: an extension of exactly "mkv" in any letter
// case (a name that only starts with a dot has no extension).
bool is_matroska(const std::filesystem::path& source);

// The arguments that follow ffmpeg_command's own. Each audio title is
// written as both title and handler_name: the MP4 muxer keeps only the
// latter, which the probe reads back.
std::vector<std::string> clip_cut_arguments(const std::filesystem::path& source, double start, double duration,
                                            const std::vector<std::optional<std::string>>& audio_titles,
                                            const std::filesystem::path& destination);

// Whether the source's track names reach the clip without our help: an MP4
// (".mp4", ".m4v" in any letter case) names its tracks only in their
// handlers, which ffmpeg's stream copy carries over. Other sources are
// probed first and their titles written as the clip's handler names.
bool track_names_carried_by_copy(const std::filesystem::path& source);

// Writes `destination`; the error texts are the ones callers show. A partial
// destination after a failure is left where ffmpeg wrote it. One run of
// ffmpeg for an MP4 source, two (probe and cut) for others.
Result<void> clip_cut(const std::filesystem::path& source, double start, double duration,
                      const std::filesystem::path& destination);

// The cut above and, from the same run of ffmpeg, its thumbnail: the frame
// at `thumbnail_at` seconds into the clip, read through a second input of
// the source seeked to it (decoding the clip's own copy up to the frame
// would cost every frame before it). Starting ffmpeg costs more than the
// copy itself, so a save pays for one start, not two.
struct CutWithThumbnail {
  // The frame as clip_thumbnail_extract writes it, or "thumbnail failed
  // for …" when the run wrote none (a frame past the source's end).
  Result<void> thumbnail;
  // The clip's streams as the run described them, read as a probe of the
  // clip reads them, with its frame rate and its length from its own movie
  // header (no length when that cannot be read).
  MediaProbe written;
};
// The arguments that follow ffmpeg_command's own; a Matroska source is not
// seeked before its input and is cut by clip_cut alone.
std::vector<std::string> clip_cut_with_thumbnail_arguments(
    const std::filesystem::path& source, double start, double duration,
    const std::vector<std::optional<std::string>>& audio_titles, const std::filesystem::path& destination,
    double thumbnail_at, const std::filesystem::path& thumbnail);
// Fails as clip_cut does, also when only the thumbnail's output made ffmpeg
// fail: the clip is then best cut again on its own.
Result<CutWithThumbnail> clip_cut_with_thumbnail(const std::filesystem::path& source, double start, double duration,
                                                 const std::filesystem::path& destination, double thumbnail_at,
                                                 const std::filesystem::path& thumbnail);

}  // namespace qm::capture
