#pragma once
// Whether the desktop still gets answers from this process's windows: each
// top-level window of ours is sent the window manager's liveness ping
// (_NET_WM_PING), which the toolkit answers from the event loop. No answer in
// time means the loop that owns the windows is not running.
#include <chrono>
#include <optional>

namespace qm::platform {

// True when none of our windows answered within `wait`, false when one did;
// nothing when there is no display, no window manager list or no window of
// ours. Keeps a display connection of its own; call from one thread only.
std::optional<bool> own_windows_unresponsive(std::chrono::milliseconds wait);

}  // namespace qm::platform
