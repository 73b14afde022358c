/*
 * Feeds scripted game snapshots to the hero build tracker and checks both places its result lands:
 * the record in memory and the JSON text kept in the pending setting. A running match adds a
 * timeline entry for a player whose build changed, and a pass that changes something rewrites the
 * setting. Leaving the match or resetting empties the record in memory, while leaving keeps the
 * setting.
 */
#include "hero_builds/hero_build_tracker.h"

#include "hero_swaps/tracker_fixture.h"

namespace qm::hero_builds {
namespace {

using trackers::testing::Player;
using trackers::testing::snapshot;

constexpr const char* kAnn = "76561197960265738";  // account 10
constexpr const char* kBen = "76561197960265739";  // account 11

class HeroBuildsTest : public trackers::testing::TrackerTest {
 protected:
  void pass(const reader::LiveSnapshot& s) { hero_builds_step(tracker_, store_.get(), clock_, s); }
  // A player reads as Steam ID, hero, slot, team and build, so {kAnn, 7, 3, 2, 11} is hero 7 in
  // slot 3 of team 2 with build 11. The defaults describe one ranked match, 555, so repeated calls
  // continue the same record.
  void running(std::vector<Player> players, std::optional<float> clock, std::string id = "555",
               std::string mode = "Ranked", std::string game_mode = "Normal") {
    pass(snapshot("GameInProgress", std::move(mode), std::move(players), std::move(id), std::move(game_mode), clock));
  }
  // Reads the clock at the time of the call, so it equals the written time only if the clock has
  // not moved since that write.
  std::string at() const { return std::to_string(clock_.unix_ms()); }
  std::optional<std::string> pending() { return setting(kHeroBuildsPendingKey); }

  HeroBuildTracker tracker_;
};

TEST_F(HeroBuildsTest, ASwitchOfBuildIsASecondTimelineEntry) {
  running({{kAnn, 7, 3, 2, 11}}, 0.0f);
  // Moves the wall clock along with the match clock, so the expected time below is that of the
  // second write, not the first.
  clock_.advance(Millis(300'500));
  running({{kAnn, 7, 3, 2, 42}}, 300.5f);
  EXPECT_EQ(pending(), R"({"matchId":"555","at":)" + at() +
                           R"(,"matchMode":"Ranked","players":[{"accountId":10,"slot":3,"team":2,"heroId":7,)"
                           R"("timeline":[{"buildId":"11","clockS":0.0},{"buildId":"42","clockS":300.5}]}]})");
  EXPECT_EQ(log_.matching(log::Level::Info, "hero builds: tracking match 555 (Ranked / Normal)").size(), 1u);
  // The first build is not a change: two timeline entries count as one.
  EXPECT_EQ(log_.matching(log::Level::Debug, "hero builds: 1 player(s) with a build, 1 change(s) so far").size(), 1u);
}

TEST_F(HeroBuildsTest, TheClockIsTheWidenedFloatAndBuildZeroNeverAppears) {
  running({{kBen, 5, 6, 3, 0}, {kAnn, 7, 1, 2, 11}}, 300.1f);
  running({{kBen, 5, 6, 3, 0}, {kAnn, 7, 1, 2, 11}}, 301.0f);  // nothing changed: nothing written
  // 300.1 has no exact float value, so widening it to double shows the extra digits; 300.5 in the
  // test above is exact. Ben has build 0 and is left out of the players altogether.
  EXPECT_EQ(pending(), R"({"matchId":"555","at":)" + at() +
                           R"(,"matchMode":"Ranked","players":[{"accountId":10,"slot":1,"team":2,"heroId":7,)"
                           R"("timeline":[{"buildId":"11","clockS":300.1000061035156}]}]})");
  // The clock stood still, so the time in the setting could not reveal a second write; the single
  // log line does.
  EXPECT_EQ(log_.matching(log::Level::Debug, "hero builds:").size(), 1u);
}

TEST_F(HeroBuildsTest, PlayersAreOrderedBySlot) {
  running({{kBen, 5, 6, 3, 20}, {kAnn, 7, 1, 2, 11}, {"3", 2, 0, 2, 9}}, 1.0f);
  auto record = json_parse(*pending()).value();
  std::vector<int> slots;
  for (const Json& p : record["players"]) slots.push_back(p["slot"].get<int>());
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 6}));
}

TEST_F(HeroBuildsTest, BrawlSandboxAndOtherModesNeitherRecordNorEnd) {
  running({{kAnn, 7, 3, 2, 11}}, 1.0f);
  const auto before = pending();
  // Each of these passes carries a new build, 12 to 15, so one that was recorded by mistake would
  // lengthen the timeline.
  running({{kAnn, 7, 3, 2, 12}}, 2.0f, "555", "Ranked", "StreetBrawl");
  running({{kAnn, 7, 3, 2, 13}}, 3.0f, "555", "Ranked", "Sandbox");
  running({{kAnn, 7, 3, 2, 14}}, 4.0f, "555", "PrivateLobby");
  running({{kAnn, 7, 3, 2, 15}}, 5.0f, "555", "none");
  EXPECT_EQ(pending(), before);
  EXPECT_TRUE(tracker_.record.get().tracking);
  EXPECT_EQ(tracker_.record.get().players.at(kAnn).timeline.size(), 1u);

  // An excluded game mode does not start a record either, even with a match mode other than
  // Ranked.
  HeroBuildTracker fresh;
  hero_builds_step(fresh, store_.get(), clock_,
                   snapshot("GameInProgress", "Unranked", {{kAnn, 7, 3, 2, 11}}, "9", "StreetBrawl", 1.0f));
  EXPECT_FALSE(fresh.record.get().tracking);
}

TEST_F(HeroBuildsTest, AnIdKnownLaterIsAdoptedAndThatPassWrites) {
  running({{kAnn, 7, 3, 2, 11}}, 1.0f, "0");
  // The id "0" means not known yet and is written as null.
  EXPECT_NE(pending()->find(R"({"matchId":null,)"), std::string::npos);
  running({{kAnn, 7, 3, 2, 11}}, 2.0f, "0");
  running({{kAnn, 7, 3, 2, 11}}, 3.0f, "777");
  // The build is still 11, so learning the id is by itself enough to write, and it adds no
  // timeline entry and no second tracking line.
  EXPECT_NE(pending()->find(R"({"matchId":"777",)"), std::string::npos);
  EXPECT_EQ(tracker_.record.get().players.at(kAnn).timeline.size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Info, "hero builds: tracking match").size(), 1u);

  // Another usable id is another match: the players start over.
  running({{kBen, 5, 6, 3, 20}}, 1.0f, "778");
  EXPECT_EQ(log_.matching(log::Level::Info, "hero builds: tracking match 778").size(), 1u);
  EXPECT_EQ(tracker_.record.get().players.count(kAnn), 0u);
}

TEST_F(HeroBuildsTest, ATimelineStopsAtThirtyTwoEntries) {
  // Even passes use build 40 and odd ones 41, so all 80 passes differ from the one before and only
  // the cap can stop the growth.
  for (int i = 0; i < 80; ++i) running({{kAnn, 7, 3, 2, i % 2 ? 41u : 40u}}, static_cast<float>(i));
  EXPECT_EQ(tracker_.record.get().players.at(kAnn).timeline.size(), kTimelineCap);
  // The 32nd entry is the 31st change. Later passes add nothing, so this line is not logged again.
  EXPECT_EQ(log_.matching(log::Level::Debug, "31 change(s) so far").size(), 1u);
}

TEST_F(HeroBuildsTest, ANegativeSlotOrTeamZeroKeepsTheStoredValue) {
  running({{kAnn, 7, 3, 2, 11}}, 1.0f);
  // Hero 0 is treated like the negative slot and team 0: the stored 7 stays.
  running({{kAnn, 0, -1, 0, 12}}, 2.0f);
  auto record = json_parse(*pending()).value();
  EXPECT_EQ(json_dump(record["players"][0]["slot"]), "3");
  EXPECT_EQ(json_dump(record["players"][0]["team"]), "2");
  EXPECT_EQ(json_dump(record["players"][0]["heroId"]), "7");
}

TEST_F(HeroBuildsTest, LeavingTheMatchLogsOnceAndKeepsTheSetting) {
  running({{kAnn, 7, 3, 2, 11}}, 1.0f);
  const auto kept = pending();
  pass(snapshot("PostGame", "Ranked", {{kAnn, 7, 3, 2, 11}}));
  pass(snapshot("PostGame", "Ranked", {{kAnn, 7, 3, 2, 11}}));
  EXPECT_EQ(log_.matching(log::Level::Info,
                          "hero builds: match 555 left GameInProgress (phase PostGame); 1 player(s) recorded")
                .size(),
            1u);
  // The shorter text would also catch a line worded differently by the second PostGame pass.
  EXPECT_EQ(log_.matching(log::Level::Info, "left GameInProgress").size(), 1u);
  EXPECT_EQ(pending(), kept);
  EXPECT_FALSE(tracker_.record.get().tracking);
  EXPECT_TRUE(tracker_.record.get().players.empty());

  // Starts a new record first, so that the reset has something to clear.
  running({{kAnn, 7, 3, 2, 11}}, 1.0f);
  hero_builds_reset(tracker_);
  EXPECT_FALSE(tracker_.record.get().tracking);
  EXPECT_TRUE(tracker_.record.get().players.empty());
}

}  // namespace
}  // namespace qm::hero_builds
