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

}  // namespace qm::capture
