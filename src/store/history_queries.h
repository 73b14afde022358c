#pragma once
// Row functions over the match tables that the match tracker, the in-game
// history and the ingestion page share. Accounts are bound as decimal text;
// match ids are read from TEXT columns as unsigned 64-bit numbers. Except
// store_query_json_rows they report nothing: a failure reads as an empty
// list, a zero count or zero new rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::store {

class AppStore;

// A card field holds nothing when the row's source gave a value that could
// not be read (a name where a number belongs, a text that is no number): it
// is stored as NULL, never as a value it is not. A field the source left out
// is its message's default, 0.
struct InGameHistoryRow {
  std::string source = "scan";  // "scan" (game memory) or "played" (match end)
  std::uint64_t match_id = 0;   // 0: no usable id
  std::optional<std::int64_t> start_time = 0;  // seconds since 1970
  std::uint32_t account_id = 0;
  std::optional<std::int32_t> hero_id = 0;
  std::optional<std::int32_t> match_result = 0;
  std::optional<std::int32_t> player_team = 0;
  std::optional<std::int32_t> match_mode = 0;
  std::optional<std::int32_t> game_mode = 0;
  std::optional<std::int32_t> duration_s = 0;
  std::optional<std::int32_t> kills = 0;
  std::optional<std::int32_t> deaths = 0;
  std::optional<std::int32_t> assists = 0;
  std::optional<std::int32_t> net_worth = 0;
  std::optional<std::int32_t> brawl_score_team0 = 0;
  std::optional<std::int32_t> brawl_score_team1 = 0;
  std::optional<std::int32_t> brawl_avg_round_s = 0;
  std::optional<std::int32_t> outcome = 0;
  bool low_pri = false;

  friend bool operator==(const InGameHistoryRow&, const InGameHistoryRow&) = default;
};

// Writes the rows in one transaction. A row already stored keeps its account,
// source and first-seen time and takes the new card fields. Returns how many
// rows were new.
std::uint32_t in_game_history_upsert_rows(AppStore& store, const std::vector<InGameHistoryRow>& rows);

std::uint32_t in_game_history_count(AppStore& store, std::uint32_t account);

// Largest id first (numeric order, not text order).
std::vector<std::uint64_t> in_game_history_match_ids(AppStore& store, std::uint32_t account);
std::vector<InGameHistoryRow> in_game_history_list(AppStore& store, std::uint32_t account);
std::vector<std::uint64_t> ingest_backend_ids_list(AppStore& store, std::uint32_t account);

// Runs a fixed statement whose column 0 holds JSON text and returns the
// parsed values in row order; rows that do not parse are left out. Any other
// failure is SQLite's message.
Result<std::vector<Json>> store_query_json_rows(AppStore& store, std::string_view sql, const Params& params);

// The fixed subsets the match-history statistics count.
enum class MatchHistoryFilter { All, Played, DeadlockIngested, Available, Pending };

std::int64_t match_history_count_where(AppStore& store, MatchHistoryFilter filter);
// For callers that already hold the connection (several counts in one go).
std::int64_t match_history_count_where(Connection& db, MatchHistoryFilter filter);

}  // namespace qm::store
