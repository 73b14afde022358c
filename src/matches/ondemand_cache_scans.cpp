// cache_scan_account, cache_scan_matches, hero_name_map and
// weapon_stats_map. The two scans answer from the metadata cache while no
// game is attached, so the interface always has something to show; the two
// maps name their cache file after the attached game's build, or use the
// build-independent file without one.
#include <optional>
#include <string>

#include "matches/ondemand_commands.h"
#include "reader/core/game_target.h"
#include "reader/core/reader_status.h"
#include "reader/metadata/cache_commands.h"
#include "reader/reader.h"

namespace qm::matches {
namespace {

using commands::CommandContext;
using commands::Declared;
using commands::Mode;

std::optional<std::string> build_id_copy(reader::GameReader& game_reader) { return game_reader.status().build_id; }

// Scans the attached game with `scan`, else answers with `stored()`.
auto scan_or_stored(OndemandJobs::ByTarget OndemandJobs::*scan, Json (*stored)(),
                    const SharedJobs& jobs) {
  return [jobs, scan, stored](CommandContext&, commands::NoArgs, reader::GameReader& game_reader) -> Result<Json> {
    const auto target = reader::game_target_get(game_reader);
    if (!target) return stored();
    return ((*jobs).*scan)(*game_reader.scan_memory(), target->pid, target->client_base);
  };
}

auto by_build(OndemandJobs::ByBuild OndemandJobs::*job, const SharedJobs& jobs) {
  return [jobs, job](CommandContext&, commands::NoArgs, reader::GameReader& game_reader) -> Result<Json> {
    return ((*jobs).*job)(build_id_copy(game_reader));
  };
}

}  // namespace

void declare_cache_scan_commands(commands::Subsystem& ondemand, const SharedJobs& jobs) {
  ondemand.command({"cache_scan_account", Declared::Async, Mode::Async},
                   scan_or_stored(&OndemandJobs::account_scan, reader::cache_shared_objects, jobs));
  ondemand.command({"cache_scan_matches", Declared::Async, Mode::Async},
                   scan_or_stored(&OndemandJobs::cache_index_scan, reader::cache_match_list, jobs));
  ondemand.command({"hero_name_map", Declared::Async, Mode::Network}, by_build(&OndemandJobs::hero_names, jobs));
  ondemand.command({"weapon_stats_map", Declared::Async, Mode::Network}, by_build(&OndemandJobs::weapon_stats, jobs));
}

}  // namespace qm::matches
