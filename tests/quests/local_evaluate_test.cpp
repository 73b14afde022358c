/*
 * Runs the local quest evaluation against a real store and checks the JSON document it returns.
 * Each test picks an account, which together with the date decides the quests drawn, stores match
 * records at chosen times, and evaluates at a fixed clock time. Quests are read by position: daily
 * at 0, weekly at 1, hidden at 2. The times sit on day and week borders in UTC, so an error of one
 * millisecond shows up in the progress.
 */
#include <string>
#include <vector>

#include "quests/local_evaluate.h"
#include "quests_fixture.h"

namespace qm::quests::testing {
namespace {

class LocalEvaluateTest : public QuestStoreTest {
 protected:
  // A fresh clock for each call lets one test move freely between dates. The time must not be
  // negative, since the clock takes an unsigned count.
  Json evaluate_at(std::int64_t now) {
    ManualClock clock(static_cast<std::uint64_t>(now));
    return quests_local_evaluate(*store_, clock);
  }
  // Tests that loop over cases call this first, so that progress from the previous case doesn't
  // add to the next.
  void forget_matches() { ASSERT_TRUE(store_->exec("DELETE FROM match_history")); }

  // Account 11 in ISO week 2026-W51 draws the daily "streak", the weekly
  // "kills" and the hidden "duration" quest.
  static constexpr const char* kAccount = "11";
  // Midweek, so a match can fall inside the week yet outside the day: 2026-12-14 is the Monday of
  // this week.
  const std::int64_t wednesday_noon_ = utc_ms(2026, 12, 16, 12);
};

// Compares the dumped text rather than single fields, which pins the key order as well. The hidden
// quest shows neither title, metric nor progress here. The extra 123 ms must survive in
// generatedAt, while the resets fall on whole midnights: 14 hours later for the day, and Monday
// 2026-12-21 for the week.
TEST_F(LocalEvaluateTest, NoMatchesGiveTheAllZeroDocumentInItsKeyOrder) {
  Json document = evaluate_at(utc_ms(2026, 12, 14, 10) + 123);
  EXPECT_EQ(json_dump(document),
            R"({"generatedAt":1797242400123,"dailyKey":"2026-12-14","weeklyKey":"2026-W51",)"
            R"("dailyResetAt":1797292800000,"weeklyResetAt":1797811200000,"claimable":0,"activeCount":3,)"
            R"("essenceBalance":null,"quests":[)"
            R"({"questId":"daily:2026-12-14:herowins","period":"daily","kind":"single",)"
            R"("title":"Win with 2 different heroes","metric":"distinct_hero_wins","mode":"standard","progress":0,)"
            R"("target":2,"status":"active","essence":50},)"
            R"({"questId":"weekly:2026-W51:souls","period":"weekly","kind":"tiered","title":"Weekly Souls",)"
            R"("metric":"souls_total","mode":"standard","tiers":[{"threshold":150000,"essence":50},)"
            R"({"threshold":300000,"essence":100},{"threshold":600000,"essence":200},)"
            R"({"threshold":1000000,"essence":300}],"progress":0,"claimedTiers":0,"completedTiers":0,)"
            R"("nextThreshold":150000,"prevThreshold":0,"nextEssence":50,"claimableEssence":0,"status":"active"},)"
            R"({"questId":"hidden:2026-W51:duration","period":"hidden","kind":"single","hidden":true,)"
            R"("heat":"distant","status":"active","essence":75,"revealed":false}],"local":true})");
}

TEST_F(LocalEvaluateTest, TheChoiceFollowsTheAccountTheDayAndTheWeek) {
  struct Case {
    std::string account;
    std::int64_t now;
    std::string daily, weekly, hidden;
    std::int64_t daily_reset, weekly_reset;
  };
  // The first case is one minute before midnight, so the day must still be the 14th. On 2027-01-01
  // the daily key is already in the new year while the week is still 2026-W53, which ends at the
  // reset on Monday 2027-01-04.
  const std::vector<Case> cases = {
      {"", utc_ms(2026, 12, 14, 23) + 59 * 60'000, "daily:2026-12-14:herowins", "weekly:2026-W51:souls",
       "hidden:2026-W51:duration", utc_ms(2026, 12, 15), utc_ms(2026, 12, 21)},
      {"123456789", utc_ms(2027, 1, 1), "daily:2027-01-01:brawl", "weekly:2026-W53:wins", "hidden:2026-W53:kills",
       utc_ms(2027, 1, 2), utc_ms(2027, 1, 4)},
      // A 64-bit Steam id is the same account as its 32-bit number.
      {"76561198083722517", utc_ms(2027, 1, 1, 5), "daily:2027-01-01:brawl", "weekly:2026-W53:wins",
       "hidden:2026-W53:kills", utc_ms(2027, 1, 2), utc_ms(2027, 1, 4)},
  };
  for (const Case& c : cases) {
    sign_in(c.account);
    Json document = evaluate_at(c.now);
    // The day alone would not tell the last two cases apart, so the trace names the account too.
    SCOPED_TRACE(c.account + " " + document["dailyKey"].get<std::string>());
    EXPECT_EQ(document["quests"][0]["questId"], c.daily);
    EXPECT_EQ(document["quests"][1]["questId"], c.weekly);
    EXPECT_EQ(document["quests"][2]["questId"], c.hidden);
    EXPECT_EQ(document["generatedAt"], c.now);
    EXPECT_EQ(document["dailyResetAt"], c.daily_reset);
    EXPECT_EQ(document["weeklyResetAt"], c.weekly_reset);
  }
  // The weekly and hidden draws hold for the whole ISO week.
  sign_in(kAccount);
  // The 14th is a Monday and the 20th the Sunday that closes the week.
  for (unsigned day = 14; day <= 20; ++day) {
    Json document = evaluate_at(utc_ms(2026, 12, day, 7));
    EXPECT_EQ(document["quests"][1]["questId"], "weekly:2026-W51:kills") << day;
    EXPECT_EQ(document["quests"][2]["questId"], "hidden:2026-W51:duration") << day;
  }
}

// Both lower bounds are inclusive at the day and exclusive one millisecond before the week. Weekly
// kills are 10 + 20 = 30; the 40 from before Monday would make it 70. Only the match at midnight
// reaches the daily quest, which gives 1.
TEST_F(LocalEvaluateTest, AMatchAtDayStartCountsTodayAndOneMillisecondEarlierOnlyForTheWeek) {
  sign_in(kAccount);
  const std::int64_t day_start = utc_ms(2026, 12, 16);
  const std::int64_t week_start = utc_ms(2026, 12, 14);
  store(match_record("today", day_start, {{"teamId", 2}, {"heroId", 1}, {"kills", 10}}));
  store(match_record("yesterday", day_start - 1, {{"teamId", 2}, {"heroId", 1}, {"kills", 20}}));
  store(match_record("last-week", week_start - 1, {{"teamId", 2}, {"heroId", 1}, {"kills", 40}}));
  // Held by value, because the document it is taken from is a temporary and a reference into it
  // would dangle.
  Json quests = evaluate_at(wednesday_noon_)["quests"];
  EXPECT_EQ(quests[0]["questId"], "daily:2026-12-16:streak");
  EXPECT_EQ(quests[0]["progress"], 1);
  EXPECT_EQ(quests[1]["progress"], 30);
}

// On a Monday the day and the week start at the same midnight, so both quests see the same two
// matches. The one from a millisecond earlier would add a third hero and raise the souls from 3000
// to 7000.
TEST_F(LocalEvaluateTest, OnAMondayTheDailyListIsTheWeeklyList) {
  store(match_record("mon-early", utc_ms(2026, 12, 14), {{"teamId", 2}, {"heroId", 5}, {"netWorth", 1000}}));
  store(match_record("mon-late", utc_ms(2026, 12, 14, 11), {{"teamId", 2}, {"heroId", 6}, {"netWorth", 2000}}));
  store(match_record("sunday", utc_ms(2026, 12, 14) - 1, {{"teamId", 2}, {"heroId", 7}, {"netWorth", 4000}}));
  Json document = evaluate_at(utc_ms(2026, 12, 14, 12));
  // Going back one day from the daily reset and seven from the weekly one must land on the same
  // instant.
  EXPECT_EQ(document["dailyResetAt"].get<std::int64_t>() - 86'400'000,
            document["weeklyResetAt"].get<std::int64_t>() - 7 * 86'400'000);
  EXPECT_EQ(document["quests"][0]["metric"], "distinct_hero_wins");
  EXPECT_EQ(document["quests"][0]["progress"], 2);  // heroes 5 and 6
  EXPECT_EQ(document["quests"][0]["status"], "complete");
  EXPECT_EQ(document["quests"][1]["progress"], 3000);
  // Only the daily quest counts here: 3000 souls are far below the first weekly tier at 150000.
  EXPECT_EQ(document["claimable"], 1);
}

TEST_F(LocalEvaluateTest, WeeklyTiersFollowTheProgress) {
  sign_in(kAccount);
  struct Case {
    std::int64_t first, second;
    int completed;
    int essence;
    const char* status;
  };
  // Tiers are reached inclusively: 59 kills complete one and 60 complete two. Essence adds up over
  // the completed tiers, so 60 gives 50 + 100 = 150 and 200 gives 650. One completed tier is
  // enough for the status "complete".
  for (const Case& c : std::vector<Case>{{30, 29, 1, 50, "complete"},
                                         {150, 50, 4, 650, "complete"},
                                         {29, 0, 0, 0, "active"},
                                         {60, 0, 2, 150, "complete"}}) {
    forget_matches();
    // Both matches are on Tuesday, inside the week but before Wednesday, so the daily quest can't
    // add to the claimable count checked below.
    store(match_record("a", utc_ms(2026, 12, 15), {{"teamId", 3}, {"kills", c.first}}));
    store(match_record("b", utc_ms(2026, 12, 15, 1), {{"teamId", 3}, {"kills", c.second}}));
    Json document = evaluate_at(wednesday_noon_);
    const Json& weekly = document["quests"][1];
    SCOPED_TRACE(c.first + c.second);
    EXPECT_EQ(weekly["progress"], c.first + c.second);
    EXPECT_EQ(weekly["completedTiers"], c.completed);
    EXPECT_EQ(weekly["claimableEssence"], c.essence);
    EXPECT_EQ(weekly["status"], c.status);
    EXPECT_EQ(weekly["claimedTiers"], 0);
    // The next tier follows what was claimed, not what was reached. With nothing claimed it stays
    // at the first tier, 30 kills for 50 essence, even at 200 kills.
    EXPECT_EQ(weekly["nextThreshold"], 30);
    EXPECT_EQ(weekly["nextEssence"], 50);
    // Counts quests, not tiers: four completed tiers still give 1.
    EXPECT_EQ(document["claimable"], c.essence > 0 ? 1 : 0);
  }
}

TEST_F(LocalEvaluateTest, TheHiddenQuestWarmsUpAndIsRevealedAtItsTarget) {
  sign_in(kAccount);
  struct Case {
    std::int64_t seconds;
    const char* heat;
  };
  // The duration counts whole minutes: 38:59 is 38 of 45, 0.844...
  for (const Case& c : std::vector<Case>{{38 * 60 + 59, "close"}, {39 * 60, "veryclose"}, {22 * 60, "distant"},
                                         {23 * 60, "close"}}) {
    forget_matches();
    Json record = match_record("long", utc_ms(2026, 12, 15), {{"teamId", 3}});
    record["matchDuration"] = c.seconds;
    store(record);
    Json hidden = evaluate_at(wednesday_noon_)["quests"][2];
    // The whole text is compared so that a title, metric or progress leaking out before the reveal
    // fails the test.
    EXPECT_EQ(json_dump(hidden),
              std::string(R"({"questId":"hidden:2026-W51:duration","period":"hidden","kind":"single","hidden":true,)") +
                  R"("heat":")" + c.heat + R"(","status":"active","essence":75,"revealed":false})");
  }
  forget_matches();
  Json record = match_record("longest", utc_ms(2026, 12, 15), {{"teamId", 3}});
  // Exactly 45 minutes completes the quest, so the target is inclusive. The reveal appends title,
  // metric, progress and target after the fields shown before, and the quest then counts as
  // claimable.
  record["matchDuration"] = 45 * 60;
  store(record);
  Json document = evaluate_at(wednesday_noon_);
  EXPECT_EQ(json_dump(document["quests"][2]),
            R"({"questId":"hidden:2026-W51:duration","period":"hidden","kind":"single","hidden":true,)"
            R"("heat":"veryclose","status":"complete","essence":75,"revealed":true,)"
            R"("title":"Play a match lasting 45 minutes","metric":"duration_min","mode":"standard",)"
            R"("progress":45,"target":45})");
  EXPECT_EQ(document["claimable"], 1);
}

TEST_F(LocalEvaluateTest, BrawlMatchesCountOnlyForTheBrawlQuest) {
  // Account 93 draws the daily "brawl" quest on 2026-12-16.
  sign_in("93");
  // The brawl matches have more kills than the standard one on purpose: if they reached the weekly
  // quest, its progress would be 9 + 9 + 5 = 23 instead of 5. In turn, the standard match must not
  // lift the brawl count from 2 to 3.
  store(match_record("brawl-1", utc_ms(2026, 12, 16, 1), {{"teamId", 2}, {"kills", 9}}, 4));
  store(match_record("brawl-2", utc_ms(2026, 12, 16, 2), {{"teamId", 2}, {"kills", 9}}, 4));
  store(match_record("standard", utc_ms(2026, 12, 16, 3), {{"teamId", 2}, {"kills", 5}}, 1));
  Json document = evaluate_at(wednesday_noon_);
  EXPECT_EQ(document["quests"][0]["questId"], "daily:2026-12-16:brawl");
  EXPECT_EQ(document["quests"][0]["progress"], 2);
  EXPECT_EQ(document["quests"][0]["status"], "complete");
  EXPECT_EQ(document["quests"][1]["metric"], "kills");
  EXPECT_EQ(document["quests"][1]["progress"], 5);
}

}  // namespace
}  // namespace qm::quests::testing
