/*
 * Checks how stored match records are listed newest first. A record's time is its playedAt, else
 * the start time of its in-game history row, else its stored_at, and a record with none of them
 * comes last. The tests insert rows with chosen times, list them through
 * match_history_select_recent and compare the ids. The last test also holds the list against a
 * query using the plain order clause and checks that SQLite walks the index.
 */
#include "matches/recency.h"

#include "matches_fixture.h"
#include "store/history_queries.h"

namespace qm::matches::testing {
namespace {

using RecencyTest = MatchesTest;

// A record without matchId shows up as "?" instead of throwing, so it fails the comparison
// visibly.
std::vector<std::string> ids_of(const std::vector<Json>& records) {
  std::vector<std::string> ids;
  for (const Json& record : records) ids.push_back(record.value("matchId", "?"));
  return ids;
}

// The times compared are 6000 for "stored", 5000 for "played", 4 s = 4000 for "in_game" and 3000
// for "start_zero". A limit of -1 lists everything and 0 nothing.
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
  // The text is cut off in mid-object. With the highest stored_at of the three it would lead the
  // list if it were not left out.
  insert_raw("broken", R"({"matchId":"broken","playedAt":)", 5);
  insert_raw("b", R"({"matchId":"b","playedAt":3})", 1);
  auto recent = match_history_select_recent(*store_, 10);
  ASSERT_TRUE(recent) << recent.error();
  EXPECT_EQ(ids_of(*recent), (std::vector<std::string>{"b", "a"}));
}

TEST_F(RecencyTest, TheListOrdersAsThePlainClauseDoesAndFindsTimedRecordsThroughTheIndex) {
  // Every record's time comes from another source, each time distinct; one
  // record has none at all and one is not JSON.
  for (int i = 0; i < 60; ++i) {
    const std::string id = std::to_string(i);
    // 37 and 60 share no factor, so the 60 times are distinct and shuffled: 1000 to 1590 in steps
    // of 10, with i = 1 giving 1370.
    const std::int64_t time = 1000 + (i * 37) % 60 * 10;
    switch (i % 5) {
      // The large stored_at is a decoy: it must not be looked at when playedAt is there.
      case 0: insert_raw(id, fmt::format(R"({{"matchId":"{}","playedAt":{}}})", id, time), 99999); break;
      case 1: insert_raw(id, fmt::format(R"({{"matchId":"{}","playedAt":{}.5}})", id, time), 1); break;
      case 2:
        insert_raw(id, fmt::format(R"({{"matchId":"{}","playedAt":null}})", id), 5);
        insert_in_game(id, time / 10);  // seconds: 1000 + ... ms when multiplied
        break;
      case 3:
        insert_raw(id, fmt::format(R"({{"matchId":"{}"}})", id), time * 10 + 3);
        insert_in_game(id, 0);
        break;
      // The scales keep the sources from tying: an in-game start becomes time * 100 ms, so the
      // added 1 sets these apart, just as the 3 does above.
      case 4: insert_raw(id, fmt::format(R"({{"matchId":"{}"}})", id), time * 100 + 1); break;
    }
  }
  insert_raw("timeless", R"({"matchId":"timeless"})");
  // SQLite sorts text above numbers, so in descending order this record leads the list.
  insert_raw("text_time", R"({"matchId":"text_time","playedAt":"later"})", 1);
  insert_raw("broken", R"({"matchId":"broken")", 123456);

  const std::string plain = "SELECT data FROM match_history " + std::string(kRecencyOrder) + " LIMIT ?1";
  // The limits cover no limit, none, a part of the list and more than the 63 rows there are.
  for (std::int64_t limit : {-1, 0, 1, 7, 40, 1000}) {
    auto expected = store::store_query_json_rows(*store_, plain, {limit});
    auto listed = match_history_select_recent(*store_, limit);
    ASSERT_TRUE(expected && listed) << limit;
    EXPECT_EQ(ids_of(*listed), ids_of(*expected)) << limit;
  }
  EXPECT_EQ(ids_of(*match_history_select_recent(*store_, 1)), std::vector<std::string>{"text_time"});
  EXPECT_EQ(ids_of(*match_history_select_recent(*store_, -1)).back(), "timeless");

  auto plan = store_->query("EXPLAIN QUERY PLAN " + recency_statement(), {std::int64_t{10}});
  ASSERT_TRUE(plan) << plan.error();
  std::string steps;
  // The fourth column of EXPLAIN QUERY PLAN holds the readable description of a step.
  for (const store::Row& row : *plan) steps += *row[3].text() + "\n";
  EXPECT_NE(steps.find("SCAN match_history USING INDEX idx_match_history_played_at"), std::string::npos) << steps;
}

}  // namespace
}  // namespace qm::matches::testing
