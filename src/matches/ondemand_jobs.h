#pragma once
// The work behind the on-demand match commands, one function object per
// source: replay and replay-service backfills, the metadata cache, captures
// and scans of the game's memory, the game-assets downloads, the follow-ups
// that bring a match record up to date, and the clock of the history scan's
// recency rule. The defaults are the real jobs; a test swaps in scripted
// ones to drive each command's gates. The jobs that read the game take the
// reader's scan memory from the command that runs them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "matches/match_work.h"
#include "matches/history_discovery.h"
#include "reader/core/reader_scans.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::matches {

struct OndemandJobs {
  using ById = std::function<Json(std::uint64_t match_id)>;
  using ByTarget = std::function<Json(reader::ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base)>;
  using ByBuild = std::function<Json(const std::optional<std::string>& build_id)>;
  using Followup = std::function<void(const MatchWork& work, std::uint64_t match_id)>;

  ById bans_backfill;
  std::function<bool(std::uint64_t match_id)> paths_backfill;
  std::function<Json(const reader::ScanMemory& scans, std::uint64_t match_id)> cached_metadata;
  std::function<Json(const std::shared_ptr<reader::ScanMemory>& scans, std::uint32_t pid, std::uint64_t client_base,
                     std::uint64_t match_id)>
      metadata_capture;
  Followup sync_completeness;
  Followup details_upload_spawn;
  std::function<HistoryScanReply(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid)>
      history_scan;
  ByTarget account_scan;
  ByTarget cache_index_scan;
  ByBuild hero_names;
  ByBuild weapon_stats;
  const Clock* clock = &system_clock();
};

// Every source the real one.
OndemandJobs ondemand_jobs_real();

}  // namespace qm::matches
