/*
 * Fills the parts of a match record that its line in the history shows from a backend reply:
 * summary, play time, duration, game mode and brawl score. The record's localPlayerAccountId picks
 * the player's entry, from which the summary is built, and the other values come from the reply's
 * own keys. Each case runs the function on a parsed record in memory, so no store is needed, and
 * compares the result as text, which also fixes the order of the keys. If the player cannot be
 * found, the record stays untouched.
 */
#include "matches/card_line.h"

#include <gtest/gtest.h>

namespace qm::matches::testing {
namespace {

struct CardCase {
  std::string name;
  std::string record;
  std::string reply;
  // When this is false, `after` repeats the record's text, so the case also proves that nothing
  // was changed on the way.
  bool written;
  std::string after;  // the record's JSON text afterwards
};

// The account is text here and a number in the case with an existing summary; both must find the
// player.
const std::string kRecord = R"({"matchId":"7","localPlayerAccountId":"77"})";

// The local player's entry in a reply, around the given members.
std::string reply_with(const std::string& player, const std::string& match = "") {
  // Account 88 stands first with a hero and team of its own, so code that simply took the first
  // entry would fail. `player` must not be empty, because a comma already precedes it, while
  // `match` may be.
  return R"({"players":[{"account_id":88,"team":0,"hero_id":1},{"account_id":"77",)" + player + "}]" +
         (match.empty() ? "" : "," + match) + "}";
}

class CardLineTest : public ::testing::TestWithParam<CardCase> {};

// Only a missing or null member is filled. A summary counts as a whole: {"heroId":1} and even {}
// are kept as they are, without adding the other values. Play times in seconds are multiplied, so
// 1700000000 becomes 1700000000000, while 1700000000123 is taken as it is. A duration of 1800.9 is
// cut to 1800, and values of zero or below are left out.
TEST_P(CardLineTest, FillsWhatIsMissing) {
  Json record = json_parse(GetParam().record).value();
  // The call changes `record` in place, so its text is compared only afterwards.
  EXPECT_EQ(match_card_line_from_backend(record, json_parse(GetParam().reply).value()), GetParam().written);
  EXPECT_EQ(json_dump(record), GetParam().after);
}

// Teams 0 and 2 and the word amber in any letter case give teamId 2; 1, 3 and sapphire give 3; 5
// gives null. An item drops out when it has a sale time above zero, like 412, or no id; a sale
// time of 0 or "soon" keeps it, and the id "6" becomes the number 6. The brawl score is seen from
// the player's side: for team 1 archmotherScore is `mine` and hiddenKingScore is `theirs`, which
// gives 3 to 1. It needs both scores, so one alone writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardLineTest,
    ::testing::Values(
        CardCase{"AWholeCardInFixedOrder", kRecord,
                 reply_with(R"("items":[{"item_id":5}],"total_souls":30000,"assists":9,"deaths":2,"kills":5,)"
                            R"("hero_id":12,"team":"team_SaPPhire")",
                            R"("matchDateUnixTime":1700000000123,"matchDurationSeconds":1800.9,"gameMode":1)"),
                 true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":12,"kills":5,"deaths":2,)"
                 R"("assists":9,"netWorth":30000,"teamId":3,"items":[5]},"playedAt":1700000000123,)"
                 R"("matchDuration":1800,"gameMode":1})"},
        CardCase{"AmberWordAndUnreadableNumbersAreNull", kRecord, reply_with(R"("team":"AMBER hand","kills":"x")"),
                 true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":2,"items":[]}})"},
        CardCase{"TeamNumbers",
                 kRecord, reply_with(R"("team":5,"hero_id":-3)"), true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":-3,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":null,"items":[]}})"},
        CardCase{"ItemsSoldDuringTheMatchDropOut", kRecord,
                 reply_with(R"("team":3,"items":[{"item_id":1,"sold_time_s":0},{"item_id":2},)"
                            R"({"item_id":3,"sold_time_s":"soon"},{"item_id":4,"sold_time_s":412},)"
                            R"({"sold_time_s":0},{"item_id":"6"}])"),
                 true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":3,"items":[1,2,3,6]}})"},
        // The play time is milliseconds; a backend that answers in seconds
        // must not make the match look as if played in 1970.
        CardCase{"PlayTimeInSecondsBecomesMilliseconds", kRecord,
                 reply_with(R"("team":2)", R"("matchDateUnixTime":1700000000,"gameMode":0)"), true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":2,"items":[]},"playedAt":1700000000000,"gameMode":0})"},
        CardCase{"NoPlayTimeOrDurationAtZero", kRecord,
                 reply_with(R"("team":2)", R"("matchDateUnixTime":0,"matchDurationSeconds":0)"), true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":2,"items":[]}})"},
        CardCase{"NoPlayTimeOrDurationBelowZero", kRecord,
                 reply_with(R"("team":2)", R"("matchDateUnixTime":"-1700000000","matchDurationSeconds":-4)"), true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":2,"items":[]}})"},
        CardCase{"BrawlScoreFromTheSapphireSide", kRecord,
                 reply_with(R"("team":1)", R"("streetBrawlResults":{"hiddenKingScore":1,"archmotherScore":"3"})"), true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":3,"items":[]},"brawlScore":{"mine":3,"theirs":1}})"},
        CardCase{"NoBrawlScoreWithOneScoreOrNoTeam", kRecord,
                 reply_with(R"("team":0)", R"("streetBrawlResults":{"hiddenKingScore":1})"), true,
                 R"({"matchId":"7","localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":2,"items":[]}})"},
        CardCase{"AnExistingSummaryStaysWholeWhileGameModeIsAdded",
                 R"({"matchId":"7","localPlayerAccountId":77,"summary":{"heroId":1},"playedAt":5,"gameMode":null})",
                 reply_with(R"("team":1,"hero_id":12)", R"("matchDateUnixTime":1700000000,"gameMode":4)"), true,
                 R"({"matchId":"7","localPlayerAccountId":77,"summary":{"heroId":1},"playedAt":5,"gameMode":4})"},
        CardCase{"ANullSummaryIsReplaced", R"({"localPlayerAccountId":"77","summary":null})",
                 reply_with(R"("team":1)"), true,
                 R"({"localPlayerAccountId":"77","summary":{"heroId":null,"kills":null,"deaths":null,)"
                 R"("assists":null,"netWorth":null,"teamId":3,"items":[]}})"},
        CardCase{"NothingNewWritesNothing",
                 R"({"localPlayerAccountId":"77","summary":{},"gameMode":1})", reply_with(R"("team":1)", R"("gameMode":2)"),
                 false, R"({"localPlayerAccountId":"77","summary":{},"gameMode":1})"},
        CardCase{"LocalPlayerNotInTheMatch", R"({"localPlayerAccountId":"99"})", reply_with(R"("team":1)"), false,
                 R"({"localPlayerAccountId":"99"})"},
        CardCase{"NoLocalAccount", R"({"matchId":"7"})", reply_with(R"("team":1)"), false, R"({"matchId":"7"})"},
        CardCase{"PlayersNoArray", kRecord, R"({"players":{"0":{"account_id":77}}})", false, kRecord}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm::matches::testing
