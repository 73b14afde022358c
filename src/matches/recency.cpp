/*
 * Builds one SQL statement that picks the newest rows in two halves, those with a time of their
 * own and those without, merges them and only then joins back to read `data`.
 */
#include "matches/recency.h"

#include <fmt/format.h>

#include "store/history_queries.h"

namespace qm::matches {
namespace {

// Refers to match_history by name, so the query around it must not alias that table.
constexpr std::string_view kInGameStartExpr =
    "(SELECT start_time * 1000 FROM in_game_history WHERE match_id = match_history.match_id AND start_time > 0)";

}  // namespace

// Limiting each half before the merge loses nothing, as a row past the first ?1 of its half cannot
// be in the result: for a limit of 10, at most 20 candidates are merged. The parentheses keep an
// OR inside the condition from bypassing the time test.
std::string recency_statement(std::string_view condition) {
  const std::string also = condition.empty() ? std::string() : fmt::format(" AND ({})", condition);
  return fmt::format(
      "SELECT m.data FROM (\n"
      "  SELECT id, recency FROM (\n"
      "    SELECT rowid AS id, {0} AS recency FROM match_history\n"
      "    WHERE {0} IS NOT NULL{2} ORDER BY {0} DESC LIMIT ?1)\n"
      "  UNION ALL\n"
      "  SELECT id, recency FROM (\n"
      "    SELECT rowid AS id, COALESCE({1}, stored_at) AS recency FROM match_history\n"
      "    WHERE {0} IS NULL{2} ORDER BY recency DESC LIMIT ?1)\n"
      "  ORDER BY recency DESC LIMIT ?1) AS newest\n"
      "JOIN match_history AS m ON m.rowid = newest.id ORDER BY newest.recency DESC",
      kPlayedAtExpr, kInGameStartExpr, also);
}

Result<std::vector<Json>> match_history_select_recent(store::AppStore& store, std::int64_t limit) {
  static const std::string statement = recency_statement();
  return store::store_query_json_rows(store, statement, {limit});
}

}  // namespace qm::matches
