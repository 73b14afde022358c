#pragma once
// The one recency order of match records, newest first: the record's own
// `playedAt`, else the game's start time of the match (in ms) when its
// in-game history row has one above 0, else the time the record was stored.
// Every list of "the newest matches" is built around this order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/app_store.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::matches {

// The record's own time. A `data` cell that is not JSON would make
// json_extract fail the whole statement, so the time is read only from
// valid JSON; such a row sorts by the other two times, and the readers of
// the rows leave it out. app.db indexes exactly this expression.
inline constexpr std::string_view kPlayedAtExpr =
    "CASE WHEN json_valid(data) THEN json_extract(data, '$.playedAt') END";

// The recency order as an ORDER BY clause over match_history.
inline constexpr std::string_view kRecencyOrder =
    "ORDER BY COALESCE(\n"
    "        CASE WHEN json_valid(data) THEN json_extract(data, '$.playedAt') END,\n"
    "        (SELECT start_time * 1000 FROM in_game_history WHERE match_id = match_history.match_id AND start_time > 0),\n"
    "        stored_at\n"
    "    ) DESC";

// The `data` of at most ?1 rows of match_history (a negative limit: all)
// that meet `condition` (an SQL condition over its columns, or empty), in
// recency order. Ordering every record by a value inside its JSON means
// reading every record whole; instead the records with a time of their own
// come from the index on it, the others by their two other times, and only
// the rows returned are read whole.
std::string recency_statement(std::string_view condition = {});

// The newest `limit` records (a negative limit: all), newest first; rows
// whose `data` does not parse are left out. SQLite's text on failure.
Result<std::vector<Json>> match_history_select_recent(store::AppStore& store, std::int64_t limit);

}  // namespace qm::matches
