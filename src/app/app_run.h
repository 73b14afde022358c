#pragma once
// The process entry and the start-up sequence, all on the main thread.
#include <optional>
#include <string>

#include "shell_interface/app_handle.h"
#include "shell/shell.h"

namespace qm::app {

// What a build of the program may set apart from the application context.
struct AppRunOptions {
  // Base64 of the minisign public-key file releases are verified with, in
  // place of the context's (a test build signs its own releases).
  std::optional<std::string> updater_pubkey;
};

// Runs the whole start-up and hands the main thread to the event loop;
// never returns.
[[noreturn]] void app_run(int argc, char** argv, const AppRunOptions& options = {});

// Honours an exit request only once the exit routine has run.
void app_run_event(const shell::AppHandle& app, shell::RunEvent& event);

// Set only by the exit routine, never cleared.
bool shutting_down(const shell::AppHandle& app);
void set_shutting_down(const shell::AppHandle& app);

}  // namespace qm::app
