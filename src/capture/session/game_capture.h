#pragma once
// The game's picture in the scene. The game runs in an X11 (or Xwayland)
// window: it is captured with the window capture of the library
// ("xcomposite_input"), and with no window found the primary monitor's
// screen is ("xshm_input"). Where the library renders in software, our own
// shared-memory capture takes either (the library's window capture shows
// black there, and its screen capture costs a software renderer far more).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/obs_host/obs_boot.h"
#include "capture/obs_host/obs_context.h"
#include "capture/obs_host/obs_library.h"
#include "capture/store/video_config.h"
#include "platform/desktop_windows.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kWindowCaptureType = "xcomposite_input";
inline constexpr std::string_view kScreenCaptureType = "xshm_input";

// The window of the game's process, else the first whose program path ends
// with "deadlock.exe" (ASCII case ignored).
std::optional<platform::DesktopWindow> game_window_choose(const std::vector<platform::DesktopWindow>& windows,
                                                          std::uint32_t game_pid);

// The window capture's `capture_window`: "{id}\r\n{title}\r\n{class}".
std::string capture_window_setting(const platform::DesktopWindow& window);

// Transforms of the scene items. `canvas` is the library's base size,
// `output` the frame size in force.
ObsTransform game_capture_transform(WideMode mode, ObsSize canvas);
ObsTransform watermark_transform(ObsSize canvas, ObsSize output);

// What the game capture takes: the window when there is one, else the
// primary monitor; through our own capture when rendering in software.
struct GameCaptureTarget {
  std::optional<platform::DesktopWindow> window;
  MonitorArea monitor;
  bool software_rendering = false;
};

// The source type and its settings, as (key, text or number) pairs.
struct GameCaptureSource {
  std::string_view type;
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::pair<std::string, long long>> numbers;
};
GameCaptureSource game_capture_source(const GameCaptureTarget& target);

// Creates the game capture in the scene and places it.
Result<void> game_capture_add(ObsContext& context, const ObsScene& scene, WideMode mode, ObsSize canvas,
                              const GameCaptureTarget& target);

}  // namespace qm::capture
