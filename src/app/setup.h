#pragma once
#include "shell/app_handle.h"
#include "util/result.h"

namespace qm::app {

// Runs once on the main thread when the event loop is ready: starts the
// workers, reports what the previous run left, builds the tray and (unless
// launched hidden) the main window.
Result<void> app_setup(const shell::AppHandle& app);

// The application handle the logging pipeline uses for `log` events.
shell::AppHandle log_layer_app_handle();

}  // namespace qm::app
