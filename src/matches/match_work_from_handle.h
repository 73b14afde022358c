#pragma once
// The work on matches as the application's handle reaches it, at the edge
// where the handle is turned into objects: the on-demand command bodies,
// and the start-up, which makes the work it hands the poller, the sweeps
// and the ingest with it.
#include "matches/match_work.h"
#include "shell_interface/app_handle.h"

namespace qm::matches {

// The application's store and tracking state when it manages them (else the
// process's own tracking state, made on first use and never destroyed), the
// reader's scan memory, and senders to its windows and listeners.
MatchWork match_work(const shell::AppHandle& app);

}  // namespace qm::matches
