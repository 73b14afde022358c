#pragma once
// The process entry and the start-up sequence, all on the main thread.
#include "handle/app_handle.h"
#include "shell/shell.h"

namespace qm::app {

// Runs the whole start-up and hands the main thread to the event loop;
// never returns.
[[noreturn]] void app_run(int argc, char** argv);

// Honours an exit request only once the exit routine has run.
void app_run_event(const shell::AppHandle& app, shell::RunEvent& event);

// Set only by the exit routine, never cleared.
bool shutting_down(const shell::AppHandle& app);
void set_shutting_down(const shell::AppHandle& app);

}  // namespace qm::app
