/*
 * Reduces a list of match summaries to one number of quest progress. The mode filter runs first
 * and copies the summaries it keeps; the metric name then picks a sum, a maximum, a count or a run
 * over that copy. An empty copy answers 0 before any metric is looked at, and the maximum depends
 * on that because it starts from the first element. Nothing is kept between calls.
 */
#include "quests/metrics.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace qm::quests {
namespace {

using Matches = std::vector<QuestMatchSummary>;
using Field = std::int64_t QuestMatchSummary::*;

// Sums saturate: a crafted record must not wrap a total into a negative
// progress.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Two operands can overflow only when they share a sign, so the sign of b alone tells which end
  // was passed: the largest value plus 1 stays the largest value.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t sum_of(const Matches& matches, Field field) {
  std::int64_t total = 0;
  for (const auto& m : matches) total = saturating_add(total, m.*field);
  return total;
}

std::int64_t largest(const Matches& matches, const std::function<std::int64_t(const QuestMatchSummary&)>& value) {
  // The list must hold a match, as front() of an empty vector is undefined. Starting from a real
  // value instead of 0 lets an all-negative list answer its own maximum.
  std::int64_t best = value(matches.front());
  for (const auto& m : matches) best = std::max(best, value(m));
  return best;
}

std::int64_t count_if(const Matches& matches, const std::function<bool(const QuestMatchSummary&)>& keep) {
  return static_cast<std::int64_t>(std::count_if(matches.begin(), matches.end(), keep));
}

std::int64_t distinct_heroes(const Matches& matches, bool won_only) {
  std::set<std::int64_t> heroes;
  // An unreadable hero id reads as 0 and is no hero: ids 7, 7, 0 and 12 give 2.
  for (const auto& m : matches)
    if (m.hero_id >= 1 && (!won_only || m.won)) heroes.insert(m.hero_id);
  return static_cast<std::int64_t>(heroes.size());
}

// The longest run of wins in the order the matches were stored; the query
// returns them by when they were played.
std::int64_t longest_win_streak(Matches matches) {
  // Sorts the function's own copy. Matches stored at the same time keep their given order; win,
  // win, loss, win gives 2.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const QuestMatchSummary& a, const QuestMatchSummary& b) { return a.stored_at < b.stored_at; });
  std::int64_t best = 0;
  std::int64_t run = 0;
  for (const auto& m : matches) {
    run = m.won ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

Matches filtered(std::string_view mode, std::span<const QuestMatchSummary> matches) {
  Matches kept;
  for (const auto& m : matches)
    if (mode == "any" || (mode == "brawl" ? m.brawl : m.standard)) kept.push_back(m);
  return kept;
}

}  // namespace

std::int64_t quests_metric_over_matches(std::string_view metric, std::string_view mode,
                                        std::span<const QuestMatchSummary> all) {
  Matches matches = filtered(mode, all);
  if (matches.empty()) return 0;
  if (metric == "wins") return count_if(matches, [](const auto& m) { return m.won; });
  if (metric == "kills") return sum_of(matches, &QuestMatchSummary::kills);
  if (metric == "assists") return sum_of(matches, &QuestMatchSummary::assists);
  if (metric == "souls_total") return sum_of(matches, &QuestMatchSummary::net_worth);
  if (metric == "brawl_games") return static_cast<std::int64_t>(matches.size());
  if (metric == "akratio")
    return count_if(matches, [](const auto& m) {
      // Doubled in 128 bits, since twice a huge kill count would overflow 64. With 3 kills, 6
      // assists count and 5 do not.
      return m.kills >= 1 && static_cast<__int128>(m.assists) >= 2 * static_cast<__int128>(m.kills);
    });
  if (metric == "win_streak") return longest_win_streak(std::move(matches));
  if (metric == "kills_game") return largest(matches, [](const auto& m) { return m.kills; });
  if (metric == "assists_game") return largest(matches, [](const auto& m) { return m.assists; });
  if (metric == "souls_game") return largest(matches, [](const auto& m) { return m.net_worth; });
  // Whole minutes, rounded down: 1799 seconds give 29.
  if (metric == "duration_min") return largest(matches, [](const auto& m) { return m.match_duration / 60; });
  if (metric == "distinct_heroes") return distinct_heroes(matches, false);
  if (metric == "distinct_hero_wins") return distinct_heroes(matches, true);
  return 0;
}

}  // namespace qm::quests
