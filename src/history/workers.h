#pragma once
// The match tracker's threads. Until the tracker lands, the worker takes
// the manager's messages and keeps nothing of them, and the repair and
// details sweeps find nothing to do.
#include "history/manager.h"
#include "handle/app_handle.h"
#include "matches/reenrich.h"
#include "util/channel.h"
#include "util/json.h"

namespace qm::history {

// The message the `ingest_page_active` command sends.
inline Json ingest_page_active_message(bool active) { return Json{{"kind", "ingest_page_active"}, {"active", active}}; }

// The "history" worker: serves the channel until every sender is gone.
inline void history_worker(shell::AppHandle app, Receiver<Json> commands) {
  while (commands.recv()) {
  }
}

// "match-repair-sweep" and "summary-reenrich": one pass each.
inline void match_repair_sweep_pass(shell::AppHandle app) {}
using matches::summary_reenrich_pass;
// "match-details-sweep": no stored matches yet, so no sweep to run.
inline void match_details_sweep_loop(shell::AppHandle app) {}

}  // namespace qm::history
