#pragma once
// The window the window manager calls active (_NET_ACTIVE_WINDOW on the
// root) and the process that owns it (_NET_WM_PID; Wine sets the Windows
// program's own process id there).
#include <chrono>
#include <cstdint>
#include <functional>

#include "util/result.h"

namespace qm::platform {

struct ActiveWindow {
  std::uint32_t window = 0;  // 0: no window is active
  std::uint32_t pid = 0;     // 0: the window names no process
  bool operator==(const ActiveWindow&) const = default;
};

// Asked once, over a short connection of its own; fails as
// active_window_follow does when the active window cannot be known.
Result<ActiveWindow> active_window_now();

// Follows the active window on the calling thread over a connection of its
// own: `on_change` gets the active window at the start and then each change.
// Window managers set no window for a moment while the focus moves between
// two; a "no window" that lasts less than `none_grace` is not reported.
// Fails at once when no X display answers or the window manager does not
// announce _NET_ACTIVE_WINDOW; otherwise returns only when the connection
// breaks, or (with no error) once `wake_fd`, when given, turns readable.
Result<void> active_window_follow(const std::function<void(const ActiveWindow&)>& on_change,
                                  std::chrono::milliseconds none_grace = std::chrono::milliseconds(100),
                                  int wake_fd = -1);

}  // namespace qm::platform
