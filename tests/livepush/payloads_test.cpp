/*
 * Pins the exact JSON text of the live report and the end message, and which mode labels count as
 * valid. Whole strings are compared, so member order, escaping and the form of numbers are part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "livepush/payloads.h"

namespace qm::livepush {
namespace {

TEST(LivePayloads, TheReportInItsFixedShape) {
  LiveSnapshot snapshot;
  snapshot.match_state = {"42", "GameInProgress", "Normal", "Unranked", 0.1f, BrawlScore{3, -1}};
  // An account id is the Steam id less 76561197960265728, which gives 10 here; the id "0" becomes
  // null. The closing flag marks the local player and is not sent.
  snapshot.players = {{"76561197960265738", "Ann \"A\"", 7, 2, 5, 1, 9, 12345, 14, true},
                      {"0", "Bot", 13, 3, -2, 0, 0, -5, 1, false}};
  // The clock is a float widened to double, so 0.1f prints as 0.10000000149011612.
  EXPECT_EQ(livepush_update(snapshot, 42, 10),
            R"({"matchId":42,"clock":0.10000000149011612,"gameMode":"Normal","matchMode":"Unranked",)"
            R"("reporterAccountId":10,"ended":false,"brawlScore":{"team2":3,"team3":-1},"players":[)"
            R"({"accountId":10,"name":"Ann \"A\"","heroId":7,"team":2,"kills":5,"deaths":1,"assists":9,)"
            R"("netWorth":12345,"level":14},)"
            R"({"accountId":null,"name":"Bot","heroId":13,"team":3,"kills":-2,"deaths":0,"assists":0,)"
            R"("netWorth":-5,"level":1}]})");

  snapshot.players.clear();
  snapshot.match_state.brawl_score.reset();
  // JSON has no infinity or NaN, so both are written as null, like a missing clock.
  for (std::optional<float> clock : {std::optional<float>{}, std::optional<float>{std::numeric_limits<float>::infinity()},
                                     std::optional<float>{std::nanf("")}}) {
    snapshot.match_state.clock = clock;
    // The largest 64-bit match id has to come out digit for digit.
    EXPECT_EQ(livepush_update(snapshot, 18446744073709551615ULL, 7),
              R"({"matchId":18446744073709551615,"clock":null,"gameMode":"Normal","matchMode":"Unranked",)"
              R"("reporterAccountId":7,"ended":false,"brawlScore":null,"players":[]})");
  }
}

TEST(LivePayloads, TheEndMessage) {
  EXPECT_EQ(livepush_end_payload(42, 7), R"({"matchId":42,"reporterAccountId":7,"ended":true})");
}

TEST(LivePayloads, ModeLabels) {
  for (const char* valid : {"Normal", " ranked ", "Invalidish"}) EXPECT_TRUE(mode_label_is_valid(valid)) << valid;
  // Blanks around a label and its case do not matter, but the whole label is compared:
  // "Invalidish" passes.
  for (const char* invalid : {"", "  ", "none", "Invalid", " NONE\t"}) EXPECT_FALSE(mode_label_is_valid(invalid)) << invalid;
}

}  // namespace
}  // namespace qm::livepush
