#pragma once
// The interface's update commands. Their bodies reach the updater through
// the UpdaterHost the program manages (or, in a build without one, through
// the UpdaterState alone).
#include "commands/dispatcher.h"
#include "updater/host.h"

namespace qm::updater {

// update_status_get, update_check, update_install and update_restart.
void register_update_commands(commands::CommandTable& table);

// The managed host, or one made of the managed UpdaterState alone.
std::shared_ptr<const UpdaterHost> updater_host_of(const shell::AppHandle& app);

}  // namespace qm::updater
