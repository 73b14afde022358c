#pragma once
// The "updater" thread's one update check. No release host is configured
// in this build yet, so the check has nothing to ask.
#include "handle/app_handle.h"

namespace qm::updater {

inline void updater_run_once(shell::AppHandle app) {}

}  // namespace qm::updater
