/*
 * Carries a match record to its final status and keeps its completeness flags up to date. A merge
 * runs inside one match_record_update callback: it checks the stored status, collects the scores
 * from record and reply, then writes them and fills the card line. Only after that update reports
 * a write do the backend id row, the ledger stage and the status event follow, so listeners never
 * hear of a change the store refused. Retirement follows the same order, and the completeness sync
 * turns finished parts of the enrich record into stage marks.
 */
#include "matches/availability.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "matches/backend_ids.h"
#include "matches/card_line.h"
#include "matches/log_target.h"
#include "matches/match_status.h"
#include "matches/player_lookup.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/setters.h"
#include "matches/stages.h"
#include "matches/tracking.h"
#include "reader/metadata/enrich_record.h"
#include "store/app_store.h"

namespace qm::matches {
namespace {

// What the merge takes from the reply, gathered before the record is touched.
struct BackendScores {
  // An empty field makes apply_scores leave the record's own value alone.
  std::optional<bool> amber_hand_won;
  std::optional<std::int64_t> average_rank;
  std::optional<std::int64_t> account;
  std::optional<Json> mvp_score;
  std::optional<std::int64_t> global_rank;
};

BackendScores gather_scores(const Json& record, const Json& reply) {
  BackendScores scores;
  if (const Json* won = json_member(reply, "amberHandWon"); won && won->is_boolean()) scores.amber_hand_won = won->get<bool>();
  scores.average_rank = json_integer_id(json_member(reply, "sapphireflameBadgeNumber"));
  // The record, not the reply, says who the local player is; without an account only the two
  // match-wide fields above are filled.
  scores.account = json_integer_id(json_member(record, "localPlayerAccountId"));
  if (!scores.account) return scores;
  const Json* player = match_player_by_account(json_member(reply, "players"), *scores.account);
  if (!player) return scores;
  if (auto it = player->find("mvpScore"); it != player->end()) scores.mvp_score = *it;
  scores.global_rank = json_integer_id(json_member(*player, "globalRank"));
  return scores;
}

// Removes `key` the way the record's first writer did: the object's last
// key moves into the removed key's place.
void remove_moving_last(Json& object, std::string_view key) {
  if (!object.contains(key)) return;
  std::vector<std::string> order;
  for (auto it = object.begin(); it != object.end(); ++it) order.push_back(it.key());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != key) continue;
    // With keys a, b, c, d, removing b gives a, d, c. When the key is already last, this assigns
    // it to itself and the pop drops it.
    order[i] = order.back();
    order.pop_back();
    break;
  }
  Json rebuilt = Json::object();
  // Values are moved out one by one, so `object` holds emptied values until the rebuilt one
  // replaces it.
  for (const std::string& name : order) rebuilt[name] = std::move(object[name]);
  object = std::move(rebuilt);
}

void apply_scores(Json& record, const BackendScores& scores) {
  record["status"] = "available";
  record["isIngested"] = true;
  record["quillmarshIngested"] = true;
  remove_moving_last(record, "needsHistoryOpen");
  if (scores.amber_hand_won) record["amberHandWon"] = *scores.amber_hand_won;
  if (scores.average_rank) record["averageRank"] = *scores.average_rank;
  if (scores.mvp_score) record["mvpScore"] = *scores.mvp_score;
  if (scores.global_rank) record["globalRank"] = *scores.global_rank;
}

}  // namespace

bool backend_match_finished(const Json& reply) {
  if (!reply.is_object()) return false;
  const Json* players = json_member(reply, "players");
  if (!players || !players->is_array() || players->empty()) return false;
  auto duration = json_integer_id(json_member(reply, "matchDurationSeconds"));
  return duration && *duration > 0;
}

bool match_record_merge_backend(const MatchWork& work, std::uint64_t match_id, const Json& reply) {
  auto store = work.store;
  if (!store) return false;
  const std::string id = std::to_string(match_id);
  bool already_available = false;
  std::optional<std::int64_t> account;
  auto stored = match_record_update(*store, id, [&](Json& record) {
    // Tested before the reply, so a record that is already available yields true even when the
    // reply shows no finished match.
    if (json_string(record, "status") == "available") {
      already_available = true;
      return false;
    }
    if (!backend_match_finished(reply)) return false;
    const BackendScores scores = gather_scores(record, reply);
    account = scores.account;
    if (record.is_object()) apply_scores(record, scores);
    (void)match_card_line_from_backend(record, reply);
    return true;
  });
  if (already_available) return true;
  // Covers a store error as well as a callback that declined the write.
  if (!stored || !*stored) return false;

  log::info(kMatchesTarget, "match {}: enriched from Quillmarsh (available)", match_id);
  // The range test keeps the narrowing cast exact: 4294967296 would otherwise be stored as account
  // 0.
  if (account && *account >= 1 && *account <= std::numeric_limits<std::uint32_t>::max())
    ingest_backend_ids_add(*store, match_id, static_cast<std::uint32_t>(*account));
  ledger_match_stage(work, match_id, "available", true);
  match_status_emit(work.status, id, "available");
  return true;
}

bool match_record_retire_if_stale(const MatchWork& work, std::uint64_t match_id, std::int64_t stored_at) {
  auto store = work.store;
  if (!store) return false;
  const std::int64_t now = work.tracking().now_ms();
  // Without this test a stored time of 0 would look decades old and be retired at once.
  if (stored_at <= 0) return false;
  // An age of 604,799,999 ms still waits; 604,800,000 ms retires.
  if (now - stored_at < kRetirementAgeMs) return false;
  const std::string id = std::to_string(match_id);
  auto retired = match_record_set_status(*store, id, "unavailable");
  if (retired && *retired) {
    log::info(kMatchesTarget, "match {}: no Quillmarsh data after {}h — retired to `unavailable`", match_id,
              kRetirementHours);
    match_status_emit(work.status, id, "unavailable");
  }
  return true;
}

void match_record_sync_completeness(const MatchWork& work, std::uint64_t match_id) {
  const Json enrich = reader::enrich_record_load(match_id);
  const Json* complete = json_member(enrich, "complete");
  if (!complete || !complete->is_object()) return;
  // Only a literal true raises the stage; a missing or false value changes nothing.
  if (json_bool(*complete, "paths") == true) match_record_mark_stage(work, match_id, "pathsOk");
  if (json_bool(*complete, "bans") == true) match_record_mark_stage(work, match_id, "bansOk");
}

}  // namespace qm::matches
