#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell_interface/event_sender.h"
#include "telemetry/ui_log_line.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::app {

// What the setup step takes from the application context.
struct SetupContext {
  std::vector<std::string> deep_link_schemes;
  // The updater's feed address and release-signing key.
  Json updater_settings = Json::object();
};

// Runs once on the main thread right after the toolkit is up, before the
// event loop: claims the session, releases a waiting second launch, sets the
// web views' acceleration and (unless launched hidden) builds the main
// window, whose web process then starts while the rest is set up.
void first_window_open(const shell::AppHandle& app);

// Runs once on the main thread when the event loop is ready: starts the
// workers, reports what the previous run left, registers the deep links and
// hotkeys and builds the tray. Fails only when the tray cannot be built.
Result<void> app_setup(const shell::AppHandle& app, const SetupContext& context);

// The sender of the logging pipeline's `log` events, once the first window
// opened; none before.
const shell::EventSender<telemetry::UiLogLine>* log_layer_sender();

// The hardware-acceleration step on its own: the new value of the browser
// flags variable for the stored `general.hardwareAcceleration` and the
// variable's current value, or nothing when acceleration stays on.
std::optional<std::string> browser_args_without_gpu(std::optional<bool> hardware_acceleration,
                                                    const char* current_value);

}  // namespace qm::app
