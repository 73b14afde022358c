#pragma once
// A running capture: the started library with its one scene (the game, the
// watermark), the audio sources and what was chosen for encoding. The
// capture engine holds it from Start to Stop; a recording lives in it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/audio/sources.h"
#include "capture/obs_host/obs_context.h"
#include "capture/session/direct_capture.h"
#include "capture/store/video_config.h"
#include "diag/log.h"

namespace qm::capture {

inline constexpr std::string_view kEngineTarget = QM_TARGET("capture::engine");
inline constexpr std::string_view kSceneName = "quillmarsh_scene";
inline constexpr std::string_view kGameCaptureName = "Deadlock Game Capture";
inline constexpr std::string_view kWatermarkName = "Quillmarsh Watermark";

// A started recording. Its encoders are kept with it: the library takes an
// encoder whose last reference goes off the outputs that use it.
struct ActiveRecording {
  ObsOutput output;
  std::filesystem::path path;  // as requested
  std::vector<ObsEncoder> encoders;
};

struct CaptureSession {
  std::string encoder;  // display name of the video encoder in use
  std::vector<std::string> audio_labels;
  AudioSetup audio;  // the sources and microphone filters, kept for the run
  VideoConfig video_config;  // as loaded, not the capped values
  // The picture without the renderer, where it renders in software; the
  // recording's video encoder is bound to its feed. Made before the
  // recording, so it ends after it.
  std::unique_ptr<DirectCapture> direct;
  std::optional<ActiveRecording> recording;
  // Dropping the last handle of the context shuts the library down.
  std::shared_ptr<ObsContext> context;
  ObsScene scene;
  std::uint32_t bitrate_kbps = 0;
  bool hardware_encoder = false;
  // The frame in force (after any cap).
  std::uint32_t width = 0, height = 0, fps = 0;
};

}  // namespace qm::capture
