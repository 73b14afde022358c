#pragma once
// The match tracker's threads: the "history" worker, and the sweeps the
// setup step starts beside it.
#include "history/manager.h"
#include "history/worker.h"
#include "matches/details_sweep.h"
#include "matches/reenrich.h"
#include "matches/repair_sweep.h"

namespace qm::history {

// "match-repair-sweep" and "summary-reenrich": one pass each;
// "match-details-sweep": a repeating task for the life of the program.
using matches::match_repair_sweep_pass;
using matches::summary_reenrich_pass;
using matches::match_details_sweep_task;

}  // namespace qm::history
