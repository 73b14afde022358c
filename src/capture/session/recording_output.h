#pragma once
// The continuous recording of a capture session: a fragmented MP4 written by
// the library's ffmpeg muxer, which stays readable while it grows and
// survives the program being killed. The encoders are tried in order until
// one starts.
#include <filesystem>
#include <string>
#include <string_view>

#include "capture/session/capture_session.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kRecordingMuxerSettings = "movflags=frag_keyframe+empty_moov+default_base_moof";

// The library starts its mux helper through a shell, with the path and each
// track name in double quotes where only `"` is escaped: a path holding `$`,
// a backquote, a backslash or `"` (or that is not UTF-8) would run as a
// command. The refusal text for such a path; none when it is usable.
std::optional<std::string> recording_path_refusal(const std::filesystem::path& path);
// A track name with those characters replaced by "_".
std::string recording_track_name(std::string_view label);

// Starts the recording into `path`; the session holds it on success and is
// unchanged on failure.
Result<std::filesystem::path> recording_output_start(CaptureSession& session, const std::filesystem::path& path);

}  // namespace qm::capture
