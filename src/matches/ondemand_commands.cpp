#include "matches/ondemand_commands.h"

#include "commands/owners.h"

namespace qm::matches {

// Listed under the dispatcher, whose own arms they were.
void register_ondemand_match_commands(commands::CommandTable& table, OndemandJobs jobs) {
  const auto shared = std::make_shared<const OndemandJobs>(std::move(jobs));
  commands::Subsystem ondemand(table, commands::owners::kCommandDispatcher);
  declare_backfill_commands(ondemand, shared);
  declare_history_scan_command(ondemand, shared);
  declare_cache_scan_commands(ondemand, shared);
}

}  // namespace qm::matches
