/*
 * Builds the local quest document from the clock, the account and the stored matches. The time
 * fixes the UTC day and week, whose keys seed the choice of one quest from each catalogue.
 * Progress is then measured over the matches stored since the period began, and each quest becomes
 * a JSON object. The hidden quest follows the week, not the day. Nothing is remembered between
 * calls, so the same inputs give the same document.
 */
#include "quests/local_evaluate.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "matches/recency.h"
#include "quests/calendar.h"
#include "quests/catalogue.h"
#include "quests/match_summary.h"
#include "quests/metrics.h"

namespace qm::quests {
namespace {

using Summaries = std::vector<QuestMatchSummary>;

// The document takes its daily and hidden essence from these constants, not from the reward in the
// catalogue entry, so a changed reward needs a change in both places.
constexpr std::int64_t kDailyEssence = 50;
constexpr std::int64_t kHiddenEssence = 75;

struct Period {
  std::int64_t now = 0;
  std::int64_t day_start = 0;
  std::int64_t week_start = 0;
  std::string daily_key;
  std::string weekly_key;
};

Period period_of(std::uint64_t now_ms) {
  Period p;
  // Clamps first, because a plain cast of a larger value would come out negative.
  p.now = now_ms > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(now_ms);
  std::int64_t days = p.now / kDayMs;
  p.day_start = days * kDayMs;
  // Steps back to Monday 00:00 UTC: on a Thursday the weekday is 3, so the week starts three days
  // before the current day.
  p.week_start = (days - weekday_monday0(days)) * kDayMs;
  p.daily_key = daily_key(days);
  p.weekly_key = weekly_key(days);
  return p;
}

template <typename Catalogue>
const auto& choose(const Catalogue& catalogue, const std::string& seed) {
  // The catalogue must not be empty, as the modulo would divide by zero. The reference outlives
  // the span passed in, since the entries themselves are static.
  return catalogue[quest_seed_mix(seed) % catalogue.size()];
}

// The start is inclusive, so a match stored exactly at midnight belongs to the new day. Records
// without a readable storedAt carry 0 and drop out of any current period.
Summaries stored_since(const Summaries& all, std::int64_t start) {
  Summaries kept;
  for (const auto& m : all)
    if (m.stored_at >= start) kept.push_back(m);
  return kept;
}

std::string_view status_of(bool complete) { return complete ? "complete" : "active"; }

// The key in the id makes the same quest on another day a different one. Progress is not capped,
// so it can exceed the target.
Json daily_quest(const QuestDef& def, const std::string& key, std::int64_t progress) {
  Json quest = Json::object();
  quest["questId"] = fmt::format("daily:{}:{}", key, def.id);
  quest["period"] = "daily";
  quest["kind"] = "single";
  quest["title"] = def.title;
  quest["metric"] = def.metric;
  quest["mode"] = def.mode;
  quest["progress"] = progress;
  quest["target"] = def.target;
  quest["status"] = status_of(progress >= def.target);
  quest["essence"] = kDailyEssence;
  return quest;
}

// Nothing is claimed locally, so the next tier to claim is always the first.
Json weekly_quest(const TieredQuestDef& def, const std::string& key, std::int64_t progress,
                  std::int64_t& claimable_essence) {
  Json tiers = Json::array();
  std::int64_t reached = 0;
  claimable_essence = 0;
  for (const QuestTier& tier : def.tiers) {
    tiers.push_back(Json{{"threshold", tier.threshold}, {"essence", tier.essence}});
    // Every reached tier adds its essence: 120 weekly kills reach the tiers at 30, 60 and 120, so
    // three are completed and 50 + 100 + 200 = 350 is claimable.
    if (tier.threshold <= progress) {
      ++reached;
      claimable_essence += tier.essence;
    }
  }
  Json quest = Json::object();
  quest["questId"] = fmt::format("weekly:{}:{}", key, def.id);
  quest["period"] = "weekly";
  quest["kind"] = "tiered";
  quest["title"] = def.title;
  quest["metric"] = def.metric;
  quest["mode"] = "standard";
  quest["tiers"] = std::move(tiers);
  quest["progress"] = progress;
  quest["claimedTiers"] = 0;
  quest["completedTiers"] = reached;
  quest["nextThreshold"] = def.tiers.front().threshold;
  quest["prevThreshold"] = 0;
  quest["nextEssence"] = def.tiers.front().essence;
  quest["claimableEssence"] = claimable_essence;
  // The first reached tier already makes the status complete, even with higher tiers still open.
  quest["status"] = status_of(claimable_essence > 0);
  return quest;
}

// With a target of 50,000, progress of 25,000 is close and 42,500 is veryclose. The check on the
// target keeps zero out of the division.
std::string_view heat_of(std::int64_t progress, std::int64_t target) {
  if (target < 1) return "distant";
  double ratio = static_cast<double>(progress) / static_cast<double>(target);
  if (ratio >= 0.85) return "veryclose";
  if (ratio >= 0.5) return "close";
  return "distant";
}

// Until it is reached the hidden quest shows only its id, heat, status and
// reward.
Json hidden_quest(const QuestDef& def, const std::string& key, std::int64_t progress) {
  bool revealed = progress >= def.target;
  Json quest = Json::object();
  quest["questId"] = fmt::format("hidden:{}:{}", key, def.id);
  quest["period"] = "hidden";
  quest["kind"] = "single";
  quest["hidden"] = true;
  quest["heat"] = heat_of(progress, def.target);
  quest["status"] = status_of(revealed);
  quest["essence"] = kHiddenEssence;
  quest["revealed"] = revealed;
  // The page learns the title and numbers only here; before that, heat is the sole hint of
  // progress.
  if (revealed) {
    quest["title"] = def.title;
    quest["metric"] = def.metric;
    quest["mode"] = "standard";
    quest["progress"] = progress;
    quest["target"] = def.target;
  }
  return quest;
}

Summaries stored_matches(store::AppStore& store) {
  auto records = matches::match_history_select_recent(store, kQuestMatchLimit);
  // A failed read counts as no matches, so the document is still built.
  if (!records) return {};
  return quests_load_match_summaries(*records);
}

}  // namespace

std::uint64_t quest_seed_mix(std::string_view seed) {
  std::uint64_t h = 14'695'981'039'346'656'037ULL;
  // Bytes are taken as unsigned, so text beyond ASCII does not sign-extend into the hash. The
  // multiplication wraps modulo 2^64 by design of the hash. Any change here reshuffles the quests
  // of every account.
  for (unsigned char byte : seed) {
    h ^= byte;
    h *= 1'099'511'628'211ULL;
  }
  return h ^ (h >> 33);
}

Json quests_local_evaluate(store::AppStore& store, const Clock& clock) {
  const Period p = period_of(clock.unix_ms());
  std::optional<std::uint64_t> account = store::current_steam_account_id(store);
  // Without an account the seed starts at the colon, so all such users share the same choice
  // within a period.
  const std::string account_text = account ? std::to_string(*account) : std::string();

  const Summaries all = stored_matches(store);
  const Summaries today = stored_since(all, p.day_start);
  const Summaries this_week = stored_since(all, p.week_start);

  const QuestDef& daily_def = choose(daily_catalogue(), fmt::format("{}:daily:{}", account_text, p.daily_key));
  const TieredQuestDef& weekly_def = choose(weekly_catalogue(), fmt::format("{}:weekly:{}", account_text, p.weekly_key));
  const QuestDef& hidden_def = choose(hidden_catalogue(), fmt::format("{}:hidden:{}", account_text, p.weekly_key));

  // Only the daily catalogue mixes modes, so its entry's mode is passed on; the weekly and hidden
  // quests count standard matches.
  const std::int64_t daily_progress = quests_metric_over_matches(daily_def.metric, daily_def.mode, today);
  const std::int64_t weekly_progress = quests_metric_over_matches(weekly_def.metric, "standard", this_week);
  const std::int64_t hidden_progress = quests_metric_over_matches(hidden_def.metric, "standard", this_week);

  std::int64_t claimable_essence = 0;
  Json quests = Json::array();
  quests.push_back(daily_quest(daily_def, p.daily_key, daily_progress));
  // Also fills claimable_essence, so it has to run before the claimable count below.
  quests.push_back(weekly_quest(weekly_def, p.weekly_key, weekly_progress, claimable_essence));
  quests.push_back(hidden_quest(hidden_def, p.weekly_key, hidden_progress));

  // Counts quests, not tiers: a weekly quest with three reached tiers adds one, and the total lies
  // between 0 and 3.
  const std::int64_t claimable = (daily_progress >= daily_def.target ? 1 : 0) + (claimable_essence > 0 ? 1 : 0) +
                                 (hidden_progress >= hidden_def.target ? 1 : 0);

  Json document = Json::object();
  document["generatedAt"] = p.now;
  document["dailyKey"] = p.daily_key;
  document["weeklyKey"] = p.weekly_key;
  // Each reset is the start of the next period, in Unix milliseconds like generatedAt.
  document["dailyResetAt"] = p.day_start + kDayMs;
  document["weeklyResetAt"] = p.week_start + kWeekMs;
  document["claimable"] = claimable;
  document["activeCount"] = 3;
  // Null rather than 0, because no balance is worked out here.
  document["essenceBalance"] = nullptr;
  document["quests"] = std::move(quests);
  document["local"] = true;
  return document;
}

}  // namespace qm::quests
