#pragma once
// The interface's access to the settings table.
#include "commands/dispatcher.h"

namespace qm::store {

// app_setting_get, app_setting_set.
void register_store_commands(commands::CommandTable& table);

}  // namespace qm::store
