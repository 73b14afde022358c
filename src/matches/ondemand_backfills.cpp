// backfill_match_bans, backfill_match_paths and cache_match_metadata. The
// match id is used as the parsed number from here on, so "0123" and "+123"
// name match 123 and find its cache files.
#include <cstdint>
#include <string>

#include "matches/ondemand_commands.h"
#include "reader/core/game_reader.h"
#include "reader/core/game_target.h"
#include "util/decimal.h"

namespace qm::matches {
namespace {

using commands::CommandContext;

Result<std::uint64_t> match_id_arg(const CommandContext& c) {
  const auto text = TRY(c.arg<std::string>("matchId"));
  const auto match_id = parse_unsigned_decimal(text);
  if (!match_id) return Err("invalid match_id: " + text);
  return *match_id;
}

bool attempted(const Json& document) {
  const Json* flag = json_member(document, "attempted");
  return flag && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

void register_backfill_commands(commands::CommandTable& table, const SharedJobs& jobs) {
  table.async("backfill_match_bans", [jobs](CommandContext& c) -> Result<Json> {
    const std::uint64_t match_id = TRY(match_id_arg(c));
    Json document = jobs->bans_backfill(match_id);
    // A replay read to its end (bans or none) completes the match's record
    // and is worth one details upload; anything short of that changes
    // nothing.
    if (attempted(document)) {
      jobs->sync_completeness(c.app(), match_id);
      jobs->details_upload_spawn(c.app(), match_id);
    }
    return document;
  });

  table.async("backfill_match_paths", [jobs](CommandContext& c) -> Result<Json> {
    const std::uint64_t match_id = TRY(match_id_arg(c));
    const bool backfilled = jobs->paths_backfill(match_id);
    if (backfilled) jobs->sync_completeness(c.app(), match_id);
    return Json{{"backfilled", backfilled}};
  });

  table.async("cache_match_metadata", [jobs](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<reader::GameReader>("state"));
    const std::uint64_t match_id = TRY(match_id_arg(c));
    Json cached = jobs->cached_metadata(reader->scan_memory()->overlay, match_id);
    if (!cached.is_null()) return cached;
    // Unlike the ingest, a capture asked for here runs whatever the game
    // is doing: the user opened the match's scoreboard for it.
    const auto target = reader::game_target_get(*reader);
    if (!target) return Json{{"error", "not attached and not cached"}};
    return jobs->metadata_capture(reader->scan_memory(), target->pid, target->client_base, match_id);
  });
}

}  // namespace qm::matches
