#pragma once
// A main window whose web process ended (it crashed, or the system ended
// it, as a full disk can) is a blank pane: the page draws the window's
// title bar and buttons too. Its page is loaded again in a new process, at
// most once a minute; a page that keeps dying gets a plain message of the
// shell's own with Restart and Exit instead, so a process that dies at
// every start does not load for ever.
#include <chrono>

#include "shell/window.h"
#include "shell_interface/app_handle.h"

namespace qm::app {

// On the main window's WebProcessGone; main thread.
void main_window_web_process_gone(const shell::AppHandle& app, shell::Window& window);

// The least time between two reloads (a minute unless set), for tests.
void set_web_reload_spacing(const shell::AppHandle& app, std::chrono::milliseconds spacing);

}  // namespace qm::app
