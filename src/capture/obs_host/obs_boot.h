#pragma once
// Starting the capture library for a capture session, the microphone test
// or the encoder probe: the canvas and output size from the primary monitor
// and the video settings, the adapter, the library context with its log
// bridge, then the audio raised to 48 kHz.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "capture/obs_host/geometry.h"
#include "capture/obs_host/obs_context.h"
#include "capture/store/video_config.h"
#include "platform/gpu_adapter.h"
#include "util/result.h"

namespace qm::capture {

// The library's OpenGL back end by its runtime name (the unversioned name
// exists only with the development files installed).
inline constexpr const char* kObsGraphicsModule = "libobs-opengl.so.1";

// The primary monitor's place on the X screen and its number among the
// screen's monitors (the capture library's screen capture counts them so).
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t index = 0;
};

struct CaptureBoot {
  std::shared_ptr<ObsContext> context;  // dropping the last reference shuts the library down
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::uint32_t fps = 0;
  MonitorArea monitor;
};

// The display the library renders through and the primary monitor on it.
struct ObsDisplay {
  std::shared_ptr<void> native;  // null when no display opened
  MonitorSize primary;
  std::string error;  // why no display opened
  std::int32_t x = 0, y = 0;  // the primary monitor's origin
  std::uint32_t index = 0;    // and its number
};

// $DISPLAY through the X server: the XRandR primary monitor's mode, else the
// screen size; with no display, 1920x1080 and the reason.
ObsDisplay obs_display_open();

struct ObsBootDeps {
  ObsLibrary* library = &libobs_library();
  std::function<ObsDisplay()> display = obs_display_open;
  std::filesystem::path drm_root = platform::kDrmClassRoot;
  const Clock* clock = &system_clock();
};

// The adapter with the most dedicated video memory, its choice logged.
// The OpenGL back end renders on the display's own GPU whatever the index
// says, so on this platform the index reaches the log and nothing else.
std::uint32_t obs_adapter_pick(const std::filesystem::path& drm_root = platform::kDrmClassRoot);

// The video settings the library starts with (and a later reset reuses).
ObsVideoSettings obs_video_settings(const VideoGeometry& geometry, std::uint32_t adapter);

Result<CaptureBoot> obs_boot(const VideoConfig& config, const ObsBootDeps& deps = {});

}  // namespace qm::capture
