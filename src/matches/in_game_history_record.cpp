/*
 * Builds a thin record for a match, with null for what is not known yet, and stores it both as
 * table columns and as the JSON in `data`. The insert itself decides which of two writers wins;
 * the status event and the salts submission follow only when this call's row went in.
 */
#include "matches/in_game_history_record.h"

#include <string>

#include "matches/log_target.h"
#include "matches/match_status.h"
#include "matches/record_store.h"
#include "matches/salts_submit.h"
#include "store/app_store.h"
#include "util/json.h"
#include "util/time.h"
#include "util/worker_pool.h"

namespace qm::matches {
namespace {

// The columns match_record_store mirrors, filled from the thin record; an
// existing row wins.
constexpr std::string_view kCreate =
    "INSERT INTO match_history\n"
    "  (match_id, local_player_account_id, stored_at, status, game_mode, cluster_id, metadata_salt, data)\n"
    "  VALUES (?1, ?2, ?3, 'played', NULL, ?4, ?5, ?6)\n"
    "  ON CONFLICT(match_id) DO NOTHING";

// A failed query and a missing row both give nothing; the record is then made with a null
// `playedAt`.
std::optional<std::int64_t> start_time_of(store::AppStore& store, const std::string& match_id) {
  auto rows = store.query("SELECT start_time FROM in_game_history WHERE match_id = ?1", {match_id});
  if (!rows || rows->empty()) return std::nullopt;
  return (*rows)[0][0].integer();
}

}  // namespace

bool match_record_from_in_game_history(const MatchWork& work, std::uint64_t match_id, std::uint32_t cluster_id,
                                       std::uint32_t metadata_salt, bool account_present, std::uint32_t account_id) {
  if (match_id == 0) return false;
  auto store = work.store;
  if (!store) return false;
  const std::string id = std::to_string(match_id);
  // Spares the work for a known match. It cannot settle a race, since a record may still appear
  // before the insert.
  if (match_record_exists(*store, id)) return false;

  const auto start_time = start_time_of(*store, id);
  const auto stored_at = static_cast<std::int64_t>(unix_ms_now());
  // An absent account is stored as null in both the column and the JSON, never as the text "0".
  const std::optional<std::string> account =
      account_present ? std::optional<std::string>(std::to_string(account_id)) : std::nullopt;
  // Ids and salts are written as text. The start time goes from seconds to milliseconds,
  // 1700000000 becoming 1700000000000, and 0 or less counts as unknown.
  const Json record{{"matchId", id},
                    {"storedAt", stored_at},
                    {"playedAt", start_time && *start_time > 0 ? Json(*start_time * 1000) : Json(nullptr)},
                    {"status", "played"},
                    {"localPlayerAccountId", account ? Json(*account) : Json(nullptr)},
                    {"gameMode", nullptr},
                    {"brawlScore", nullptr},
                    {"amberHandWon", nullptr},
                    {"clusterId", std::to_string(cluster_id)},
                    {"metadataSalt", std::to_string(metadata_salt)},
                    {"summary", nullptr},
                    {"source", "in_game_history"}};
  // The values follow the order of ?1 to ?6, so a change to the statement's columns must be
  // matched here.
  auto created = store->exec(kCreate, {id, account, stored_at, std::to_string(cluster_id),
                                       std::to_string(metadata_salt), json_dump(record)});
  if (!created) {
    log::warn(kMatchesTarget, "match {}: failed to store discovered row: {}", match_id, created.error());
    return false;
  }
  if (*created == 0) return false;  // another writer stored the match first

  log::info(kMatchesTarget, "match {}: discovered in in-game history (played)", match_id);
  match_status_emit(work.status, id, "played");
  if (cluster_id != 0 && metadata_salt != 0) {
    // The task copies the work, which keeps the store alive after this call has returned.
    pool_post([work, match_id, cluster_id, metadata_salt] {
      match_salts_submit_public(work, match_id, cluster_id, metadata_salt);
    });
  }
  return true;
}

}  // namespace qm::matches
