#pragma once
// The game's picture in the scene. The game runs in an X11 (or Xwayland)
// window: it is captured with the window capture of the library
// ("xcomposite_input"), and with no window found the primary monitor's
// screen is ("xshm_input").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Creates the game capture in the scene and places it.
Result<void> game_capture_add(ObsContext& context, const ObsScene& scene, WideMode mode, ObsSize canvas,
                              const std::optional<platform::DesktopWindow>& window);

}  // namespace qm::capture
