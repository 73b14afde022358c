/*
 * Turns one JSON history row into a store row for the account the caller names. The match id
 * decides whether there is a row at all: it is refused when out of range, because a clamped id
 * would name a different match. The other fields never reject the row; each is clamped or left
 * unknown on its own.
 */
#include "matches/in_game_row.h"

#include <algorithm>

#include "matches/record_json.h"
#include "util/decimal.h"
#include "util/text.h"

namespace qm::matches {
namespace {

// A JSON integer or a decimal text with an optional sign; a float, a text
// with blanks around it or anything else is no number here.
std::optional<std::int64_t> row_integer(const Json& row, std::string_view key) {
  const Json* value = json_member(row, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return json_integer_id(value);
  if (!value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  // Trimming is only a test here: " 7" shrinks from two characters to one and is refused.
  if (trim_unicode_white_space(text).size() != text.size()) return std::nullopt;
  return json_integer_id(value);
}

// A field left out is its message's default, 0; one there that does not
// read is unknown.
template <typename Int = std::int32_t>
std::optional<Int> clamped(const Json& row, std::string_view key, std::int64_t low, std::int64_t high) {
  // The default passes through the clamp too, so it would stay in range even if a range without 0
  // were used.
  if (!json_member(row, key)) return static_cast<Int>(std::clamp<std::int64_t>(0, low, high));
  auto value = row_integer(row, key);
  if (!value) return std::nullopt;
  // Clamps in 64 bits before narrowing, so a `hero_id` of 70000 becomes 10000 and no large value
  // can wrap around in the cast.
  return static_cast<Int>(std::clamp(*value, low, high));
}

// A negative number matches no branch and leaves the id empty. The upper limit is inclusive:
// 1099511627776 is accepted, one more is refused.
std::optional<std::uint64_t> row_match_id(const Json& row) {
  const Json* value = json_member(row, "match_id");
  if (!value) return std::nullopt;
  std::optional<std::uint64_t> id;
  if (value->is_number_unsigned()) id = value->get<std::uint64_t>();
  else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) id = value->get<std::int64_t>();
  else if (value->is_string()) id = parse_unsigned_decimal(value->get_ref<const std::string&>());
  if (!id || *id < 1 || *id > kInGameMatchIdMax) return std::nullopt;
  return id;
}

}  // namespace

std::optional<store::InGameHistoryRow> in_game_row_from_json(const Json& row, std::uint32_t account_id) {
  if (!row.is_object()) return std::nullopt;
  auto match_id = row_match_id(row);
  if (!match_id) return std::nullopt;
  store::InGameHistoryRow out;
  out.source = "scan";
  out.match_id = *match_id;
  out.account_id = account_id;
  // Needs the 64-bit form, since its upper limit of 4102444800 does not fit in 32 signed bits.
  out.start_time = clamped<std::int64_t>(row, "start_time", 0, kInGameStartTimeMax);
  out.hero_id = clamped(row, "hero_id", 0, 10'000);
  // With a lower bound of -1, a -1 in the row is kept and anything below it becomes -1.
  out.match_result = clamped(row, "match_result", -1, 16);
  out.player_team = clamped(row, "player_team", -1, 16);
  out.match_mode = clamped(row, "match_mode", -1, 1'000);
  out.game_mode = clamped(row, "game_mode", -1, 1'000);
  out.duration_s = clamped(row, "match_duration_s", 0, 86'400);
  out.kills = clamped(row, "player_kills", 0, 10'000);
  out.deaths = clamped(row, "player_deaths", 0, 10'000);
  out.assists = clamped(row, "player_assists", 0, 10'000);
  out.net_worth = clamped(row, "net_worth", 0, 10'000'000);
  out.brawl_score_team0 = clamped(row, "brawl_score_team0", 0, 1'000);
  out.brawl_score_team1 = clamped(row, "brawl_score_team1", 0, 1'000);
  out.brawl_avg_round_s = clamped(row, "brawl_avg_round_time_s", 0, 86'400);
  out.outcome = clamped(row, "player_match_outcome", -1, 1'000);
  // Ends as a plain yes or no: an unreadable value counts as no, 5 is clamped to 1 and means yes,
  // and -3 is clamped to 0 and means no.
  out.low_pri = clamped(row, "low_pri_pool", 0, 1).value_or(0) != 0;
  return out;
}

}  // namespace qm::matches
