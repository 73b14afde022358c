/*
 * Reduces stored match records to the few typed values the quest metrics work on. Each record is
 * read leniently: a number may also be written as text, and whatever cannot be read as a 64-bit
 * integer becomes 0 instead of failing the load. Only the winner is held to stricter types.
 */
#include "quests/match_summary.h"

#include <charconv>
#include <limits>
#include <string>

namespace qm::quests {
namespace {

constexpr std::int64_t kStandardMode = 1;
constexpr std::int64_t kBrawlMode = 4;
constexpr std::int64_t kAmberHandTeam = 2;

// Accepts an optional sign and then digits only: \"+12\" gives 12, while \"-\", \"12a\" and \" 7\"
// give 0.
std::int64_t int_from_text(const std::string& text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  // Read with the sign so that the most negative value still fits.
  std::string signed_digits = negative ? "-" + std::string(digits) : std::string(digits);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
  // A number too large for 64 bits ends here as an error and gives 0, not the nearest limit.
  if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) return 0;
  return value;
}

}  // namespace

std::int64_t quest_json_int(const Json* value) {
  if (!value) return 0;
  // Must come before the integer test, which is true for unsigned values as well; a value above
  // the signed maximum would then be converted to a wrong number.
  if (value->is_number_unsigned()) {
    auto unsigned_value = value->get<std::uint64_t>();
    return unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(unsigned_value);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_string()) return int_from_text(value->get_ref<const std::string&>());
  return 0;
}

std::vector<QuestMatchSummary> quests_load_match_summaries(std::span<const Json> records) {
  std::vector<QuestMatchSummary> summaries;
  for (const Json& record : records) {
    const Json* summary = json_member(record, "summary");
    // Records without a summary are skipped, so the result can be shorter than the input, but it
    // keeps the input's order.
    if (!summary || summary->is_null()) continue;
    QuestMatchSummary s;
    std::int64_t game_mode = quest_json_int(json_member(record, "gameMode"));
    s.standard = game_mode == kStandardMode;
    s.brawl = game_mode == kBrawlMode;
    // Both halves must be what the tracker writes; a team written as text
    // or with a fraction is not trusted to tell the winner.
    const Json* amber_won = json_member(record, "amberHandWon");
    const Json* team = json_member(*summary, "teamId");
    // Won means that being on team 2 agrees with that team's victory: team 3 with amberHandWon
    // false gives false == false, a win. If either value has another type, won keeps its default.
    if (amber_won && amber_won->is_boolean() && team && team->is_number_integer())
      s.won = (quest_json_int(team) == kAmberHandTeam) == amber_won->get<bool>();
    s.stored_at = quest_json_int(json_member(record, "storedAt"));
    s.match_duration = quest_json_int(json_member(record, "matchDuration"));
    s.hero_id = quest_json_int(json_member(*summary, "heroId"));
    s.kills = quest_json_int(json_member(*summary, "kills"));
    s.assists = quest_json_int(json_member(*summary, "assists"));
    s.net_worth = quest_json_int(json_member(*summary, "netWorth"));
    summaries.push_back(s);
  }
  return summaries;
}

}  // namespace qm::quests
