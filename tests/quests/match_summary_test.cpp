/*
 * Checks how match records become quest summaries and how quest metrics are computed from them.
 * The fixture writes crafted records to a real database, summaries() reads them back newest played
 * first and turns them into summaries, and quests_metric_over_matches filters those by mode and
 * reduces them to one number. The integer reader and the skipping of malformed records are tested
 * on JSON values directly, without a stored record.
 */
#include <limits>
#include <string>
#include <vector>

#include "matches/recency.h"
#include "quests/match_summary.h"
#include "quests/metrics.h"
#include "quests_fixture.h"

namespace qm::quests::testing {
namespace {

TEST(QuestJsonInt, OnlyWholeIntegersAndIntegerTextsCount) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* json;
    std::int64_t expected;
  };
  // The kind of the JSON value matters before its size: 7.0 and 7e0 parse as floating point and
  // give 0 though they equal 7. A text may carry a sign but no space, fraction or hex prefix. One
  // past either end of the 64-bit range gives 0 and is neither wrapped nor clamped.
  for (const Case& c : std::vector<Case>{
           {"7", 7}, {"-7", -7}, {R"("7")", 7}, {R"("+7")", 7}, {R"("-7")", -7}, {"7.0", 0}, {"7e0", 0},
           {R"("7.0")", 0}, {R"(" 7")", 0}, {R"("")", 0}, {R"("+")", 0}, {R"("-")", 0}, {R"("0x7")", 0},
           {"true", 0}, {"null", 0}, {"[7]", 0}, {R"({"v":7})", 0}, {"9223372036854775807", kMax},
           {"9223372036854775808", 0}, {"18446744073709551615", 0}, {"-9223372036854775808", kMin},
           {R"("9223372036854775807")", kMax}, {R"("9223372036854775808")", 0},
           {R"("-9223372036854775808")", kMin}, {R"("-9223372036854775809")", 0},
       }) {
    Json value = Json::parse(c.json);
    EXPECT_EQ(quest_json_int(&value), c.expected) << c.json;
  }
  EXPECT_EQ(quest_json_int(nullptr), 0);
}

class QuestMetricsTest : public QuestStoreTest {
 protected:
  // The records as the evaluation reads them: newest played first.
  std::vector<QuestMatchSummary> summaries() {
    auto records = matches::match_history_select_recent(*store_, 300);
    EXPECT_TRUE(records) << records.error();
    return quests_load_match_summaries(*records);
  }
  std::int64_t at_ = utc_ms(2026, 12, 15);
  // Steps before it returns, so every record gets a storedAt of its own and the order of the store
  // calls is the stored order the streak follows.
  std::int64_t next() { return at_ += 1000; }
};

TEST_F(QuestMetricsTest, EveryMetricOverCraftedRecords) {
  Json long_match = match_record("won-team2", next(),
                                 {{"teamId", 2}, {"heroId", 1}, {"kills", 3}, {"assists", 6}, {"netWorth", 20000}});
  // 2999 seconds are 49 minutes and 59 seconds, so duration_min has to round down to 49. The other
  // records keep the fixture's 1800 seconds.
  long_match["matchDuration"] = 2999;
  store(long_match);
  store(match_record("lost-team3", next(),
                     {{"teamId", 3}, {"heroId", 2}, {"kills", 0}, {"assists", 5}, {"netWorth", 30000}}));
  store(match_record("won-team3", next(),
                     {{"teamId", 3}, {"heroId", 1}, {"kills", "7"}, {"assists", 1}, {"netWorth", 10000}}, 1, false));
  store(match_record("no-amber", next(),
                     {{"teamId", 2}, {"heroId", 3}, {"kills", 7.0}, {"assists", 2}, {"netWorth", 5000}}, 1, nullptr));
  store(match_record("team-text", next(),
                     {{"teamId", "2"}, {"heroId", 6}, {"kills", 1}, {"assists", 2}, {"netWorth", 1000}}));
  // A win with more kills and souls than any standard record, so a leak through the mode filter
  // would change wins, kills_game and souls_game.
  store(match_record("brawl", next(), {{"teamId", 2}, {"heroId", 4}, {"kills", 10}, {"netWorth", 99999}}, 4));
  store(match_record("other-mode", next(), {{"teamId", 2}, {"heroId", 5}, {"kills", 50}}, 2));
  store(match_record("summary-text", next(), "pending"));
  store(match_record("summary-null", next(), nullptr));
  Json no_summary = match_record("no-summary", next(), nullptr);
  no_summary.erase("summary");
  store(no_summary);

  std::vector<QuestMatchSummary> all = summaries();
  ASSERT_EQ(all.size(), 8u);  // the null and missing summaries are skipped
  struct Case {
    const char* metric;
    const char* mode;
    std::int64_t expected;
  };
  // The standard kills are 3+0+7+0+1, which makes 11. The text summary stays in as a match whose
  // fields are all zero, so brawl_games, a plain count of what the mode lets through, gives 6 and
  // not 5. Both standard wins were played with hero 1, hence one distinct winning hero.
  for (const Case& c : std::vector<Case>{
           {"wins", "standard", 2},  // team 2 with amber, team 3 without; no text team, no missing amber
           {"wins", "any", 4},
           {"kills", "standard", 11},  // "7" counts, 7.0 does not
           {"assists", "standard", 16},
           {"souls_total", "standard", 66000},
           {"brawl_games", "brawl", 1},
           {"brawl_games", "standard", 6},
           {"brawl_games", "any", 8},
           {"akratio", "standard", 2},  // 3/6 and 1/2; not 0/5
           {"kills_game", "standard", 7},
           {"kills_game", "brawl", 10},
           {"assists_game", "standard", 6},
           {"souls_game", "standard", 30000},
           {"duration_min", "standard", 49},
           {"distinct_heroes", "standard", 4},  // heroes 1, 2, 3, 6; the text summary's 0 is none
           {"distinct_hero_wins", "standard", 1},
           {"win_streak", "standard", 1},
           {"no_such_metric", "standard", 0},
       }) {
    EXPECT_EQ(quests_metric_over_matches(c.metric, c.mode, all), c.expected) << c.metric << " " << c.mode;
  }
  EXPECT_EQ(quests_metric_over_matches("kills_game", "brawl", {}), 0);
}

// The query returns matches by when they were played; the streak follows
// when they were stored.
TEST_F(QuestMetricsTest, TheWinStreakFollowsTheStoredOrder) {
  const std::string results = "WWLWWW";
  for (std::size_t i = 0; i < results.size(); ++i) {
    Json record = match_record("m" + std::to_string(i), at_ + 10 * static_cast<std::int64_t>(i),
                               {{"teamId", results[i] == 'W' ? 2 : 3}});
    // The loss was played first of all, so by play time the wins run five long.
    record["playedAt"] = results[i] == 'L' ? 1 : 100 + static_cast<std::int64_t>(i);
    store(record);
  }
  std::vector<QuestMatchSummary> all = summaries();
  ASSERT_EQ(all.size(), 6u);
  // The loss was stored third but comes out last, so the list itself is not in stored order.
  EXPECT_FALSE(all.back().won);
  EXPECT_EQ(quests_metric_over_matches("win_streak", "standard", all), 3);
  // A brawl loss inside the last run is filtered out and does not break it.
  Json brawl = match_record("brawl", at_ + 35, {{"teamId", 3}}, 4);
  // Stored at +35, it falls between the wins at +30 and +40. Taken for a loss it would split the
  // run of three into one and two, and the answer would be 2.
  store(brawl);
  EXPECT_EQ(quests_metric_over_matches("win_streak", "standard", summaries()), 3);
}

TEST_F(QuestMetricsTest, RecordsThatAreNoObjectAreSkipped) {
  std::vector<Json> records = {Json::array({1}), "text", 7, nullptr,
                               match_record("ok", 1, {{"teamId", 2}, {"kills", 4}})};
  auto all = quests_load_match_summaries(records);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].kills, 4);
  EXPECT_TRUE(all[0].won);
  EXPECT_TRUE(all[0].standard);
}

}  // namespace
}  // namespace qm::quests::testing
