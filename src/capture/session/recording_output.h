#pragma once
// The continuous recording of a capture session: a fragmented MP4 written in
// this process (capture/obs_host/mp4_output.h), which stays readable while it
// grows and survives the program being killed. The encoders are tried in order until
// one starts.
#include <filesystem>
#include <string>
#include <string_view>

#include "capture/session/capture_session.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kRecordingMuxerSettings = "movflags=frag_keyframe+empty_moov+default_base_moof";

// A track name with `"`, `$`, a backquote and a backslash replaced by "_",
// as every recording so far has named its tracks: the clip library shows a
// clip's tracks by these names, and the mixer keeps its levels under them.
std::string recording_track_name(std::string_view label);

// Starts the recording into `path`; the session holds it on success and is
// unchanged on failure.
Result<std::filesystem::path> recording_output_start(CaptureSession& session, const std::filesystem::path& path);

}  // namespace qm::capture
