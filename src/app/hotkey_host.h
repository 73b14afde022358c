#pragma once
// The global hotkeys as the program runs them: the X11 shortcut facility
// with the hotkeys' handler, the actions a press runs, the start-up
// registration and the focus gate.
#include "shell_interface/app_handle.h"

namespace qm::app {

// Once, from the setup step, on the main thread.
void hotkeys_start(const shell::AppHandle& app);

}  // namespace qm::app
