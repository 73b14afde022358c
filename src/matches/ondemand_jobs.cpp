/*
 * Fills the job table that the on-demand commands call through with the real reader and match
 * functions. Nothing runs here; each job starts when a command calls its entry.
 */
#include "matches/ondemand_jobs.h"

#include "matches/availability.h"
#include "matches/history_discovery.h"
#include "matches/enrichment_events.h"
#include "reader/commands/game_assets.h"
#include "reader/core/reader_scans.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/postmatch/capture_from_game.h"
#include "reader/scan_jobs/account_scan.h"
#include "reader/scan_jobs/bans_backfill.h"
#include "reader/scan_jobs/cache_index_scan.h"

namespace qm::matches {

// Every function member has to be set here, because calling an empty std::function throws
// std::bad_function_call. The clock is not assigned, so it keeps the member's default, the system
// clock.
OndemandJobs ondemand_jobs_real() {
  OndemandJobs jobs;
  jobs.bans_backfill = [](std::uint64_t match_id) { return reader::bans_backfill_job(match_id); };
  jobs.paths_backfill = reader::meta_fetch_backfill;
  jobs.cached_metadata = [](const reader::ScanMemory& scans, std::uint64_t match_id) {
    return reader::cached_metadata_json(scans, match_id);
  };
  jobs.metadata_capture = reader::metadata_capture_from_game;
  jobs.sync_completeness = match_record_sync_completeness;
  jobs.details_upload_spawn = matches::match_details_upload_spawn;
  jobs.history_scan = [](const MatchWork& work, std::uint64_t client_base, std::uint32_t pid) {
    return history_discovery_scan(work, client_base, pid);
  };
  jobs.account_scan = reader::account_scan_job;
  jobs.cache_index_scan = reader::cache_index_scan_job;
  jobs.hero_names = reader::hero_name_map_job;
  jobs.weapon_stats = reader::weapon_stats_job;
  return jobs;
}

}  // namespace qm::matches
