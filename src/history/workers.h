#pragma once
// The match tracker's threads. Until the harvest lands, the worker takes
// the manager's messages and keeps nothing of them.
#include "history/manager.h"
#include "handle/app_handle.h"
#include "matches/details_sweep.h"
#include "matches/reenrich.h"
#include "matches/repair_sweep.h"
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

// "match-repair-sweep" and "summary-reenrich": one pass each;
// "match-details-sweep": for the life of the program.
using matches::match_repair_sweep_pass;
using matches::summary_reenrich_pass;
using matches::match_details_sweep_loop;

}  // namespace qm::history
