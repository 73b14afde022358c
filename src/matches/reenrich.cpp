/*
 * Walks the newest records and fills their gaps from match metadata. For each valid id it first
 * repairs the mode fields from the cache; then, if the record has a local player and an incomplete
 * summary, it enriches it from the cache or else from a public fetch. The list is a snapshot taken
 * at the start, while the mode repair loads the record again and writes inside an update.
 */
#include "matches/reenrich.h"

#include <string>

#include "matches/enrich.h"
#include "matches/log_target.h"
#include "matches/match_data_service.h"
#include "matches/match_status.h"
#include "matches/recency.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "reader/metadata/cached_metadata.h"

namespace qm::matches {
namespace {

bool holds_match_info(const Json& metadata) { return metadata.is_object() && metadata.contains("match_info"); }

bool holds_non_null(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return value && !value->is_null();
}

// A card is complete with the game's team number and a net worth (0 is a
// net worth); a backend card line without a team is not.
bool summary_complete(const Json& record) {
  const Json* summary = json_member(record, "summary");
  if (!summary || !summary->is_object()) return false;
  const Json* team = json_member(*summary, "teamId");
  const bool game_team = team && team->is_number_integer() && (json_integer_id(team) == 2 || json_integer_id(team) == 3);
  return game_team && holds_non_null(*summary, "netWorth");
}

// A cached document without `match_info` counts as a miss and leads to the fetch; if that fails
// too, nothing is enriched.
void reenrich_record(const MatchWork& work, std::uint64_t match_id) {
  Json cached = reader::cached_metadata_json(*work.scans(), match_id);
  if (holds_match_info(cached)) {
    match_record_enrich_from_metadata(work, match_id, cached);
    return;
  }
  if (auto fetched = public_match_metadata_fetch(match_id)) match_record_enrich_from_metadata(work, match_id, *fetched);
}

}  // namespace

void match_record_repair_modes(const MatchWork& work, std::uint64_t match_id) {
  auto store = work.store;
  if (!store) return;
  const std::string id = std::to_string(match_id);
  auto record = match_record_load(*store, id);
  if (!record) return;
  // Spares the cache read when both modes are already present.
  if (record->is_object() && holds_non_null(*record, "gameMode") && holds_non_null(*record, "matchMode")) return;
  const Json cached = reader::cached_metadata_json(*work.scans(), match_id);
  if (!holds_match_info(cached) || !record->is_object()) return;
  // The key has been checked above, which matters because indexing a const object by a missing key
  // is undefined.
  const Json& match_info = cached["match_info"];
  if (metadata_of_another_match(match_id, match_info)) return;

  std::string status;
  // Works on a freshly loaded record, since another thread may have changed it during the cache
  // read. The status is copied out under the hold and sent after it.
  auto stored = match_record_update(*store, id, [&](Json& current) {
    if (!match_summary_fields(current, match_info)) return false;
    status = match_record_status_text(current);
    return true;
  });
  if (!stored || !*stored) return;
  log::info(kMatchesTarget, "match {}: mode fields repaired from cached metadata", match_id);
  match_status_emit(work.status, id, status);
}

void summary_reenrich_pass(MatchWork work) {
  auto store = work.store;
  if (!store) return;
  auto records = match_history_select_recent(*store, kReenrichRecords);
  if (!records) return;
  for (const Json& record : *records) {
    auto match_id = json_integer_id(json_member(record, "matchId"));
    // Keeps the cast from turning a negative id into a huge one: -1 would become
    // 18446744073709551615.
    if (!match_id || *match_id < 1) continue;
    const auto id = static_cast<std::uint64_t>(*match_id);
    match_record_repair_modes(work, id);
    if (!holds_non_null(record, "localPlayerAccountId")) continue;
    if (summary_complete(record)) continue;
    reenrich_record(work, id);
  }
}

}  // namespace qm::matches
