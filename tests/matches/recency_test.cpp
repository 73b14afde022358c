#include "matches/recency.h"

#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

using RecencyTest = MatchesTest;

std::vector<std::string> ids_of(const std::vector<Json>& records) {
  std::vector<std::string> ids;
  for (const Json& record : records) ids.push_back(record.value("matchId", "?"));
  return ids;
}

TEST_F(RecencyTest, PlayedAtElseTheGamesStartTimeElseStoredAtNewestFirst) {
  insert_raw("played", R"({"matchId":"played","playedAt":5000})", 1);
  insert_raw("in_game", R"({"matchId":"in_game"})", 9000);
  insert_in_game("in_game", 4);  // 4000 ms: older than "played" although stored last
  insert_raw("start_zero", R"({"matchId":"start_zero"})", 3000);
  insert_in_game("start_zero", 0);  // no start time: sorts by stored_at
  insert_raw("stored", R"({"matchId":"stored"})", 6000);
  insert_raw("nothing", R"({"matchId":"nothing"})");

  auto all = match_history_select_recent(*store_, -1);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(ids_of(*all), (std::vector<std::string>{"stored", "played", "in_game", "start_zero", "nothing"}));
  EXPECT_EQ(ids_of(*match_history_select_recent(*store_, 2)), (std::vector<std::string>{"stored", "played"}));
  EXPECT_TRUE(match_history_select_recent(*store_, 0)->empty());
}

TEST_F(RecencyTest, ARowThatIsNotJsonIsLeftOutAndTheOthersStillSort) {
  insert_raw("a", R"({"matchId":"a","playedAt":2})", 1);
  insert_raw("broken", R"({"matchId":"broken","playedAt":)", 5);
  insert_raw("b", R"({"matchId":"b","playedAt":3})", 1);
  auto recent = match_history_select_recent(*store_, 10);
  ASSERT_TRUE(recent) << recent.error();
  EXPECT_EQ(ids_of(*recent), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace qm::matches::testing
