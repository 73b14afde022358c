#include "matches/ondemand_commands.h"

namespace qm::matches {

void register_ondemand_match_commands(commands::CommandTable& table, OndemandJobs jobs) {
  const auto shared = std::make_shared<const OndemandJobs>(std::move(jobs));
  register_backfill_commands(table, shared);
  register_history_scan_command(table, shared);
  register_cache_scan_commands(table, shared);
}

}  // namespace qm::matches
