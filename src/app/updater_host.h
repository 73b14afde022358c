#pragma once
// The updater's view of the program: built once the application context is
// known, and managed so that the updater thread and the update commands
// share it.
#include <memory>

#include "shell_interface/app_handle.h"
#include "updater/host.h"
#include "util/json.h"

namespace qm::app {

// `updater_settings` is the context's "updater" facility (feed addresses,
// release-signing key).
std::shared_ptr<updater::UpdaterHost> updater_host_new(const shell::AppHandle& app, const Json& updater_settings);

}  // namespace qm::app
