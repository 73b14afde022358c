#pragma once
#include "shell/app_handle.h"

namespace qm::app {

// The one road to a clean stop: saves the maximised flag and window state,
// sets `shutting_down`, removes the session marker and flushes the logs.
// Never fails, never ends the process; the caller exits or restarts.
void app_prepare_shutdown(const shell::AppHandle& app);

// Stores "1" or "0" under `window_maximized` from the main window, if any.
void main_window_persist_maximized(const shell::AppHandle& app);

}  // namespace qm::app
