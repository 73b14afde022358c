#pragma once
// One row of the game's own match history, rendered as JSON with the field
// names of its history message, turned into the in_game_history row of an
// account. Values come from game memory and other programs, so every number
// is clamped into the range the game can really produce.
#include <cstdint>
#include <optional>

#include "store/history_queries.h"
#include "util/json.h"

namespace qm::matches {

// Match ids above this are no ids the game hands out.
inline constexpr std::uint64_t kInGameMatchIdMax = 1ull << 40;
inline constexpr std::int64_t kInGameStartTimeMax = 4'102'444'800;  // 2100-01-01

// Nothing when `row` is no object or its `match_id` is no digit text (an
// optional "+") or non-negative integer within 1 to 2^40. Every other
// field reads a JSON integer or a signed decimal text and is clamped; a
// field left out is 0, one that holds anything else (null included) is
// unknown; the source is "scan".
std::optional<store::InGameHistoryRow> in_game_row_from_json(const Json& row, std::uint32_t account_id);

}  // namespace qm::matches
