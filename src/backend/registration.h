#pragma once
// Anonymous registration of this installation with the backend, once per run
// and only when no install token could be loaded.
#include "shell_interface/app_handle.h"

namespace qm::backend {

// Body of the registration thread: one attempt; the next launch retries.
void install_registration_thread(const shell::AppHandle& app);

}  // namespace qm::backend
