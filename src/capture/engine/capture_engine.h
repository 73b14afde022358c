#pragma once
// The capture engine: the one thread ("obs-capture") that owns the capture
// library. It serves the requests of the engine channel one at a time, in
// the order they arrived, and answers each exactly once. Between requests
// it keeps at most one capture session (with the continuous recording in
// it) or one microphone test, and the last error it replied.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/audio/mic_test.h"
#include "capture/engine/capture_request.h"
#include "capture/session/capture_session.h"
#include "capture/session/session_build.h"

namespace qm::capture {

// Where the engine reaches the outside world; the defaults are the real ones.
struct CaptureEngineDeps {
  std::function<Result<CaptureSession>()> session_build;  // default: capture_session_build()
  ObsBootDeps boot;                                       // the microphone test's and the probe's starts
  std::function<VideoConfig()> video_config;              // default: video_config_load
  std::function<AudioConfig()> audio_config;              // default: audio_config_load
  std::function<std::optional<std::string>()> output_missing;  // default: audio_output_missing
  std::function<std::filesystem::path()> capture_dir;     // default: capture_dir_resolve
  // How long a recording's stop waits for its output before forcing it.
  std::chrono::milliseconds output_stop_wait = kOutputStopWait;
};

struct CaptureEngine {
  std::optional<CaptureSession> session;
  std::unique_ptr<MicTest> mic_test;
  std::optional<std::string> last_error;
};

inline constexpr std::string_view kCaptureNotStarted = "capture not started";
inline constexpr std::string_view kNoRecording = "no recording in progress";
inline constexpr std::string_view kMicTestWhileCapturing =
    "Stop capture before testing the mic — the capture engine owns the audio pipeline while running.";
inline constexpr std::string_view kNoMicTest = "no mic test running";
inline constexpr std::string_view kProbeWhileRecording =
    "a recording is in progress — stop capture before detecting settings";
inline constexpr std::string_view kProbeWhileMicTest = "a mic test is running — stop it before detecting settings";

// The body of "obs-capture": serves until every sender is gone, then
// releases the microphone test and the session.
void capture_engine_run(Receiver<CaptureRequest> requests, const CaptureEngineDeps& deps = {});

// Serves one request and sends its one reply. An exception inside is
// reported as a panic and becomes that request's error.
void capture_engine_serve(CaptureEngine& engine, CaptureRequest& request, const CaptureEngineDeps& deps);

// A running microphone test gives way to a capture session.
void mic_test_stop_for_capture(std::unique_ptr<MicTest>& slot);

// From the library's video encoder type ids; logged as
// "EncoderProbe { nvenc: .., amf: .., quicksync: .., vaapi: .. }".
EncoderProbe encoder_probe_from_types(const std::vector<std::string>& types);
std::string encoder_probe_text(const EncoderProbe& probe);

// Whether the recording's game capture has a picture; log lines only.
void recording_health_check(const CaptureEngine& engine, std::uint64_t elapsed_seconds);

}  // namespace qm::capture
