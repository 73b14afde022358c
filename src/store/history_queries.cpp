/*
 * Stores and reads in-game history rows, lists match ids and counts match history through the
 * store's shared connection. The upsert runs its whole batch inside one transaction on a held
 * connection, while the readers step a fixed statement and convert each row in a callback.
 * Statement texts, parameter lists and row readers are tied together by position alone, so a
 * column added to one has to be added at the same place in its partner.
 */
#include "store/history_queries.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "store/app_store.h"
#include "store/columns.h"
#include "util/decimal.h"
#include "util/time.h"

namespace qm::store {
namespace {

// Asked before each upsert, because the upsert reports one changed row for an insert and for an
// update alike and so cannot tell a new match from a known one.
constexpr std::string_view kProbe = "SELECT first_seen_at FROM in_game_history WHERE match_id = ?1";

// Placeholders follow the order of upsert_params. The update branch leaves out account_id, source
// and first_seen_at, which is what preserves their first values when a match is written again.
constexpr std::string_view kUpsert =
    "INSERT INTO in_game_history (match_id, account_id, hero_id, match_result, player_team, match_mode,\n"
    "  game_mode, start_time, duration_s, kills, deaths, assists, net_worth, brawl_score_team0,\n"
    "  brawl_score_team1, brawl_avg_round_s, outcome, low_pri, source, first_seen_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)\n"
    "ON CONFLICT(match_id) DO UPDATE SET\n"
    "  hero_id = excluded.hero_id, match_result = excluded.match_result,\n"
    "  player_team = excluded.player_team, match_mode = excluded.match_mode,\n"
    "  game_mode = excluded.game_mode, start_time = excluded.start_time,\n"
    "  duration_s = excluded.duration_s, kills = excluded.kills, deaths = excluded.deaths,\n"
    "  assists = excluded.assists, net_worth = excluded.net_worth,\n"
    "  brawl_score_team0 = excluded.brawl_score_team0, brawl_score_team1 = excluded.brawl_score_team1,\n"
    "  brawl_avg_round_s = excluded.brawl_avg_round_s, outcome = excluded.outcome,\n"
    "  low_pri = excluded.low_pri";

// history_row reads these columns by index, 0 for match_id up to 17 for source. The account is not
// selected because the caller already has it as the bound parameter.
constexpr std::string_view kListColumns =
    "SELECT match_id, hero_id, match_result, player_team, match_mode, game_mode, start_time,\n"
    "  duration_s, kills, deaths, assists, net_worth, brawl_score_team0, brawl_score_team1,\n"
    "  brawl_avg_round_s, outcome, low_pri, source\n"
    "FROM in_game_history WHERE account_id = ?1";

// The order must match ?1 to ?20 in kUpsert. Ids go in as decimal text, and an empty optional
// becomes NULL through Value's optional constructor.
Params upsert_params(const InGameHistoryRow& r, std::uint64_t now_ms) {
  return {std::to_string(r.match_id), std::to_string(r.account_id), r.hero_id, r.match_result,
          r.player_team, r.match_mode, r.game_mode, r.start_time, r.duration_s, r.kills, r.deaths,
          r.assists, r.net_worth, r.brawl_score_team0, r.brawl_score_team1, r.brawl_avg_round_s,
          r.outcome, r.low_pri, r.source, now_ms};
}

std::optional<std::uint64_t> match_id_of(const Value& column) {
  const std::string* text = column.text();
  if (!text) return std::nullopt;
  return parse_unsigned_decimal(*text);
}

std::vector<std::uint64_t> match_id_list(AppStore& store, std::string_view sql, std::uint32_t account) {
  std::vector<std::uint64_t> ids;
  (void)store.query_each(sql, {std::to_string(account)}, [&](const Row& row) {
    if (auto id = match_id_of(row[0])) ids.push_back(*id);
    return true;
  });
  // Sorted here as numbers because the ids are stored as text, and a descending text order would
  // put "9" ahead of "10".
  std::sort(ids.begin(), ids.end(), std::greater<>());
  return ids;
}

// A NULL reads as nothing (a value that could not be read when the row was
// written); any other storage class, or a value outside the field's range,
// makes the row unusable.
template <typename Int>
bool read_int(const Value& column, std::optional<Int>& out) {
  if (column.is_null()) {
    out = std::nullopt;
    return true;
  }
  auto v = column.integer();
  // The range is checked in 64 bits before narrowing, so 2147483648 in a 32-bit field rejects the
  // row instead of wrapping to a negative number.
  if (!v || *v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max()) return false;
  out = static_cast<Int>(*v);
  return true;
}

// Converts one kListColumns row, or gives nothing when the id is unusable or a column fails
// read_int. One bad column drops the whole row, so a list can be shorter than the count
// in_game_history_count gives for the same account.
std::optional<InGameHistoryRow> history_row(const Row& row, std::uint32_t account) {
  InGameHistoryRow r;
  auto id = match_id_of(row[0]);
  if (!id || *id == 0) return std::nullopt;
  r.match_id = *id;
  r.account_id = account;
  // low_pri is a plain bool in the row, so it passes through an optional integer: NULL and 0 read
  // as false, other integers as true.
  std::optional<std::int64_t> low_pri;
  bool ok = read_int(row[1], r.hero_id) && read_int(row[2], r.match_result) && read_int(row[3], r.player_team) &&
            read_int(row[4], r.match_mode) && read_int(row[5], r.game_mode) && read_int(row[6], r.start_time) &&
            read_int(row[7], r.duration_s) && read_int(row[8], r.kills) && read_int(row[9], r.deaths) &&
            read_int(row[10], r.assists) && read_int(row[11], r.net_worth) && read_int(row[12], r.brawl_score_team0) &&
            read_int(row[13], r.brawl_score_team1) && read_int(row[14], r.brawl_avg_round_s) &&
            read_int(row[15], r.outcome) && read_int(row[16], low_pri);
  if (!ok) return std::nullopt;
  r.low_pri = low_pri.value_or(0) != 0;
  const std::string* source = row[17].text();
  // Any source other than "played", including NULL, reads as "scan", so the field holds just these
  // two values.
  r.source = source && *source == "played" ? "played" : "scan";
  return r;
}

// Each non-empty fragment starts with a space because it is appended directly after the table
// name.
std::string_view filter_fragment(MatchHistoryFilter filter) {
  switch (filter) {
    case MatchHistoryFilter::All: return "";
    case MatchHistoryFilter::Played: return " WHERE status = 'played'";
    case MatchHistoryFilter::DeadlockIngested: return " WHERE status = 'deadlock_ingested'";
    case MatchHistoryFilter::Available: return " WHERE status = 'available'";
    // json_extract gives 1 for a JSON true and NULL for a missing member. IS NOT 1 keeps the rows
    // with the member missing, where a plain <> would yield NULL and drop them.
    case MatchHistoryFilter::Pending:
      // json_extract on a cell that is not JSON fails the whole count, so
      // such a row is left out instead.
      return " WHERE status IN ('played', 'deadlock_ingested')\n"
             "               AND CASE WHEN json_valid(data) THEN json_extract(data, '$.needsHistoryOpen') IS NOT 1 ELSE 0 END\n"
             "               AND match_id NOT IN (SELECT match_id FROM ingest_backend_ids)";
  }
  return "";
}

}  // namespace

std::uint32_t in_game_history_upsert_rows(AppStore& store, const std::vector<InGameHistoryRow>& rows) {
  if (rows.empty()) return 0;
  return store.with_connection([&](Connection& db) -> std::uint32_t {
    if (!db.exec("BEGIN DEFERRED")) return 0;
    const std::uint64_t now_ms = unix_ms_now();
    // Both statements are prepared once up front, so a missing table or column ends the batch here
    // instead of failing again on every row.
    if (!db.parameter_count(kUpsert) || !db.parameter_count(kProbe)) {
      (void)db.exec("ROLLBACK");
      return 0;
    }
    std::uint32_t inserted = 0;
    for (const InGameHistoryRow& row : rows) {
      if (row.match_id == 0) continue;
      bool existed = false;
      (void)db.query_each(kProbe, {std::to_string(row.match_id)}, [&](const Row&) {
        // One hit settles the question, so stepping stops. The probe sees earlier writes of the
        // same transaction: ids 5, 5, 7 on an empty table count as 2 new rows, since the second 5
        // finds the first.
        existed = true;
        return false;
      });
      // A row that fails to write is left uncounted and the loop goes on to the next one.
      auto changed = db.exec(kUpsert, upsert_params(row, now_ms));
      if (changed && *changed > 0 && !existed) ++inserted;
    }
    // A commit can fail and leave the transaction open. The rollback frees the shared connection
    // for its next user, and the result is 0 because none of the batch was kept.
    if (!db.exec("COMMIT")) {
      (void)db.exec("ROLLBACK");
      return 0;
    }
    return inserted;
  });
}

std::uint32_t in_game_history_count(AppStore& store, std::uint32_t account) {
  auto rows = store.query("SELECT COUNT(*) FROM in_game_history WHERE account_id = ?1", {std::to_string(account)});
  if (!rows || rows->empty()) return 0;
  // A count outside the unsigned 32-bit range gives 0 rather than a truncated number.
  auto count = (*rows)[0][0].integer();
  if (!count || *count < 0 || *count > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(*count);
}

std::vector<std::uint64_t> in_game_history_match_ids(AppStore& store, std::uint32_t account) {
  return match_id_list(store, "SELECT match_id FROM in_game_history WHERE account_id = ?1", account);
}

std::vector<std::uint64_t> ingest_backend_ids_list(AppStore& store, std::uint32_t account) {
  return match_id_list(store, "SELECT match_id FROM ingest_backend_ids WHERE account_id = ?1", account);
}

std::vector<InGameHistoryRow> in_game_history_list(AppStore& store, std::uint32_t account) {
  std::vector<InGameHistoryRow> out;
  auto listed = store.query_each(kListColumns, {std::to_string(account)}, [&](const Row& row) {
    if (auto r = history_row(row, account)) out.push_back(std::move(*r));
    return true;
  });
  // An error partway through stepping leaves the rows already handed over in the list; they are
  // dropped so that a partial history is not taken for a complete one.
  if (!listed) out.clear();
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.match_id > b.match_id; });
  return out;
}

Result<std::vector<Json>> store_query_json_rows(AppStore& store, std::string_view sql, const Params& params) {
  return store.with_connection([&](Connection& db) -> Result<std::vector<Json>> {
    std::vector<Json> values;
    // The row callback can only stop the stepping, not return an error, so it leaves its message
    // here. Stopping early is no failure to query_each, hence the separate check after SQLite's
    // own error.
    std::string column_error;
    auto stepped = db.query_each(sql, params, [&](const Row& row) {
      const std::string* text = row.size() > 0 ? row[0].text() : nullptr;
      if (!text) {
        column_error = row.size() > 0 ? fmt::format("Invalid column type {} at index: 0", storage_name(row[0]))
                                      : "Invalid column index: 0";
        return false;
      }
      if (auto value = json_parse(*text)) values.push_back(std::move(*value));
      return true;
    }, Prepare::Fresh);
    if (!stepped) return Unexpected(stepped.error());
    if (!column_error.empty()) return Err(std::move(column_error));
    return values;
  });
}

// The statement is assembled from fixed parts and prepared fresh, which keeps its variants out of
// the statement cache. A failed query or a result that is not an integer counts as 0.
std::int64_t match_history_count_where(Connection& db, MatchHistoryFilter filter) {
  std::string sql = "SELECT COUNT(*) FROM match_history";
  sql += filter_fragment(filter);
  auto rows = db.query(sql, {}, Prepare::Fresh);
  if (!rows || rows->empty()) return 0;
  return (*rows)[0][0].integer().value_or(0);
}

std::int64_t match_history_count_where(AppStore& store, MatchHistoryFilter filter) {
  return store.with_connection([&](Connection& db) { return match_history_count_where(db, filter); });
}

}  // namespace qm::store
