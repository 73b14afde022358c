#pragma once
// The work behind Start: from the stored settings to a running capture of
// the game's window with its audio, ready to record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "capture/audio/audio_config.h"
#include "capture/audio/sources.h"
#include "capture/obs_host/obs_boot.h"
#include "capture/session/capture_session.h"
#include "capture/store/capture_settings.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kGameNotRunning = "Deadlock is not running — launch the game, then Start capture.";

// Where the build reads the outside world; the defaults are the real ones.
struct CaptureSessionDeps {
  std::function<std::optional<std::uint32_t>()> game_pid;  // default: the game reader's process search
  std::function<VideoConfig()> video_config = video_config_load;
  ObsBootDeps boot;
  WindowLister windows = platform::desktop_windows;
  std::function<AudioConfig()> audio_config;  // default: audio_config_load
  std::filesystem::path data_dir;             // default: the program's data folder
  // Whether the library renders in software; default: software_rendering_expected.
  std::function<bool()> software_rendering;
  // Whether a software-rendered session takes its picture past the renderer
  // (`DirectCapture`); default yes. A benchmark turns it off to measure the
  // renderer's own road beside it.
  bool direct_capture = true;
};

Result<CaptureSession> capture_session_build(const CaptureSessionDeps& deps = {});

}  // namespace qm::capture
