/*
 * Feeds single JSON rows to in_game_row_from_json, under account id 42, and checks which are
 * refused and what the accepted ones hold. One parameterised body serves the whole table: a case
 * without a check expects no row, the others first pass the shared account and source checks and
 * then their own. The table shows the rule behind it: a bad match id costs the whole row, while a
 * bad value in another field is clamped or becomes unknown and the row survives.
 */
#include "matches/in_game_row.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::matches::testing {
namespace {

// The name becomes part of the test's name, so GoogleTest needs it unique and made of letters,
// digits and underscores.
struct RowCase {
  std::string name;
  std::string row;  // JSON
  // Nothing: no row at all.
  std::function<void(const store::InGameHistoryRow&)> check;
};

class InGameRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(InGameRowTest, ReadsAndClamps) {
  auto row = in_game_row_from_json(json_parse(GetParam().row).value(), 42);
  // An empty std::function tests as false, so nullptr in the table means the row must be refused.
  if (!GetParam().check) {
    EXPECT_FALSE(row);
    return;
  }
  // Stops the test before the dereferences below when there is no row.
  ASSERT_TRUE(row);
  EXPECT_EQ(row->account_id, 42u);
  EXPECT_EQ(row->source, "scan");
  GetParam().check(*row);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InGameRowTest,
    ::testing::Values(
        RowCase{"LeadingZerosAndAPlusAreDigits", R"({"match_id":"+000123"})",
                [](const auto& row) { EXPECT_EQ(row.match_id, 123u); }},
        RowCase{"TheLargestIdIsTwoToTheForty", R"({"match_id":1099511627776})",
                [](const auto& row) { EXPECT_EQ(row.match_id, 1099511627776u); }},
        RowCase{"IdZero", R"({"match_id":0})", nullptr},
        RowCase{"IdAboveTwoToTheForty", R"({"match_id":"1099511627777"})", nullptr},
        RowCase{"NegativeId", R"({"match_id":-5})", nullptr},
        RowCase{"IdWithBlanks", R"({"match_id":" 12"})", nullptr},
        RowCase{"IdAsFloat", R"({"match_id":12.0})", nullptr},
        RowCase{"NoId", R"({"hero_id":3})", nullptr},
        RowCase{"NoObject", R"([1,2])", nullptr},
        RowCase{"OutOfRangeValuesClamp",
                R"({"match_id":"9","start_time":-5,"hero_id":20000,"match_result":-3,"player_team":"17",
                    "match_mode":-2,"game_mode":5000,"match_duration_s":90000,"player_kills":-1,
                    "player_deaths":"10001","player_assists":3,"net_worth":99999999,"brawl_score_team0":1001,
                    "brawl_score_team1":-4,"brawl_avg_round_time_s":86401,"player_match_outcome":-9,
                    "low_pri_pool":5})",
                [](const auto& row) {
                  // Negative values stop at a floor that depends on the field: 0 for times, counts
                  // and scores, -1 for match_result, match_mode and outcome.
                  EXPECT_EQ(row.start_time, 0);
                  EXPECT_EQ(row.hero_id, 10000);
                  EXPECT_EQ(row.match_result, -1);
                  // Sent as the text "17": text is read as a number first and clamped afterwards.
                  EXPECT_EQ(row.player_team, 16);
                  EXPECT_EQ(row.match_mode, -1);
                  EXPECT_EQ(row.game_mode, 1000);
                  EXPECT_EQ(row.duration_s, 86400);
                  EXPECT_EQ(row.kills, 0);
                  EXPECT_EQ(row.deaths, 10000);
                  EXPECT_EQ(row.assists, 3);
                  EXPECT_EQ(row.net_worth, 10000000);
                  EXPECT_EQ(row.brawl_score_team0, 1000);
                  EXPECT_EQ(row.brawl_score_team1, 0);
                  EXPECT_EQ(row.brawl_avg_round_s, 86400);
                  EXPECT_EQ(row.outcome, -1);
                  // The pool number is reduced to a flag, and 5 counts as set.
                  EXPECT_TRUE(row.low_pri);
                }},
        RowCase{"StartTimeCapsAtTheYear2100AndReadsSignedText",
                R"({"match_id":1,"start_time":"+99999999999","hero_id":"-0"})",
                [](const auto& row) {
                  // 4102444800 is the first second of 2100 in UTC; the text asks for 99999999999.
                  EXPECT_EQ(row.start_time, 4102444800);
                  EXPECT_EQ(row.hero_id, 0);
                }},
        // A value there that does not read is unknown; one left out is the
        // message's default.
        RowCase{"UnreadableValuesAreUnknownAndMissingOnesZero",
                R"({"match_id":1,"start_time":1.5,"hero_id":7.9,"match_result":"k_ECitadelLobbyTeam_Team1",
                    "player_team":true,"match_mode":null,"player_kills":" 4","player_deaths":"99999999999999999999",
                    "player_match_outcome":{},"low_pri_pool":"0"})",
                [](const auto& row) {
                  // Whole rows are compared, so fields missing from the JSON, such as net_worth,
                  // must equal the struct's own defaults.
                  store::InGameHistoryRow expected{.match_id = 1, .account_id = 42};
                  // 1.5 and 7.9 are not rounded or cut to whole numbers.
                  expected.start_time = expected.hero_id = std::nullopt;
                  expected.match_result = expected.player_team = expected.match_mode = std::nullopt;
                  // The deaths text does not fit 64 bits, so it is unknown rather than clamped to
                  // 10000; the kills text fails for its leading blank.
                  expected.kills = expected.deaths = expected.outcome = std::nullopt;
                  EXPECT_EQ(row, expected);
                }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm::matches::testing
