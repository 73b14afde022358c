#pragma once
// The interface's on-demand match commands: the bans and paths backfills,
// the metadata cache's capture on request, the history scan and ingest, the
// account and match-index scans of the game cache, and the hero name and
// weapon stats maps. Each copies what it needs from the reader under its
// lock, lets the lock go and runs one job on the worker pool; none holds a
// lock across a job. A job that throws rejects with the dispatcher's
// failure text.
#include <memory>

#include "commands/dispatcher.h"
#include "commands/subsystem.h"
#include "matches/ondemand_jobs.h"

namespace qm::matches {

void register_ondemand_match_commands(commands::CommandTable& table, OndemandJobs jobs = ondemand_jobs_real());

// The three groups, each over the one shared job table.
using SharedJobs = std::shared_ptr<const OndemandJobs>;
void declare_backfill_commands(commands::Subsystem& ondemand, const SharedJobs& jobs);
void declare_history_scan_command(commands::Subsystem& ondemand, const SharedJobs& jobs);
void declare_cache_scan_commands(commands::Subsystem& ondemand, const SharedJobs& jobs);

}  // namespace qm::matches
