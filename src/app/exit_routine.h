#pragma once
#include "shell_interface/app_handle.h"
#include "shell/window_state.h"

namespace qm::app {

// The window properties kept across runs (not the maximised state, which
// lives in the setting `window_maximized`, nor visibility).
inline constexpr unsigned kWindowStateFlags =
    shell::kStateSize | shell::kStatePosition | shell::kStateDecorations | shell::kStateFullscreen;

// The one road to a clean stop: saves the maximised flag and window state,
// sets `shutting_down`, removes the session marker and flushes the logs.
// Never fails, never ends the process; the caller exits or restarts. Any
// thread: the window work is done on the main thread.
void app_prepare_shutdown(const shell::AppHandle& app);

// Asks every thread's owner to stop and joins them all, at most
// 3 s in all; each thread still running then is logged by
// name (WARN) and left to the end of the process.
void threads_stop_and_join();

// What the next main window restores: the maximised flag and the window
// state.
void save_window_state(const shell::AppHandle& app);

// Stores "1" or "0" under `window_maximized` from the main window, if any.
void main_window_persist_maximized(const shell::AppHandle& app);

}  // namespace qm::app
