/*
 * Walks the hero swap tracker through scripted phases, from a pre-game lobby to a running match.
 * In a watched lobby the tracker keeps the first hero seen for each eligible player; at the match
 * start it compares those with the heroes held, writes the differences to the pending setting and
 * forgets the lobby. Until then the same first picks decide which hero a snapshot displays. A
 * lobby that closes or is reset before the start writes nothing.
 */
#include "hero_swaps/hero_swap_tracker.h"

#include <fmt/format.h>

#include "hero_swaps/tracker_fixture.h"

namespace qm::hero_swaps {
namespace {

using trackers::testing::Player;
using trackers::testing::snapshot;

constexpr const char* kAnn = "76561197960265738";  // account 10

class HeroSwapsTest : public trackers::testing::TrackerTest {
 protected:
  // The step fills in the display heroes of the snapshot it is given, so it works on this copy,
  // which is returned for tests that check them.
  reader::LiveSnapshot pass(reader::LiveSnapshot s) {
    hero_swaps_step(tracker_, store_.get(), clock_, s);
    return s;
  }
  std::string at() const { return std::to_string(clock_.unix_ms()); }
  std::optional<std::string> pending() { return setting(kHeroSwapsPendingKey); }

  HeroSwapTracker tracker_;
};

TEST_F(HeroSwapsTest, APickTradedInTheLobbyIsOneSwapAtTheStart) {
  pass(snapshot("HeroSelection", "Ranked", {{kAnn, 7, 3, 2}, {"76561197960265739", 9, 4, 3}}));
  // The stored pick stays 7, although the lobby now shows 12.
  pass(snapshot("HeroSelection", "Ranked", {{kAnn, 12, 3, 2}, {"76561197960265739", 9, 4, 3}}));
  pass(snapshot("GameInProgress", "Ranked", {{kAnn, 12, 3, 2}, {"76561197960265739", 9, 4, 3}}));
  EXPECT_EQ(pending(), R"({"matchId":"555","at":)" + at() +
                           R"(,"swaps":[{"accountId":10,"slot":3,"team":2,"from":7,"to":12}]})");
  EXPECT_EQ(log_.matching(log::Level::Info, "hero swaps: watching the Ranked pre-game lobby from phase HeroSelection")
                .size(),
            1u);
  // Both players have a tracked pick, but the second kept hero 9 and so is missing from the swaps.
  EXPECT_EQ(log_.matching(log::Level::Info, "hero swaps: match started (id 555) with 1 swap(s) among 2 tracked pick(s)")
                .size(),
            1u);
  EXPECT_FALSE(tracker_.lobby.get().watching);
  EXPECT_TRUE(tracker_.lobby.get().picks.empty());
}

TEST_F(HeroSwapsTest, TradingBackOrNotTradingWritesAnEmptyList) {
  // Only the first pick and the hero at the start count: 7, 12, 7 compares 7 with 7, just as 7, 7,
  // 7 does. The second round also needs the first start to have ended its watch.
  for (const std::vector<int>& heroes : {std::vector<int>{7, 12, 7}, std::vector<int>{7, 7, 7}}) {
    pass(snapshot("HeroSelection", "ranked", {{kAnn, heroes[0]}}));
    pass(snapshot("PreGameWait", "ranked", {{kAnn, heroes[1]}}));
    pass(snapshot("GameInProgress", "ranked", {{kAnn, heroes[2]}}));
    EXPECT_EQ(pending(), R"({"matchId":"555","at":)" + at() + R"(,"swaps":[]})");
  }
  EXPECT_EQ(log_.matching(log::Level::Info, "with 0 swap(s) among 1 tracked pick(s)").size(), 2u);
}

// Unlike a lobby with tracked picks and no swap, which writes an empty list, one with no tracked
// picks does not touch the setting.
TEST_F(HeroSwapsTest, ALobbyWithoutEligiblePlayersLeavesTheOldValue) {
  ASSERT_TRUE(store::settings_set(*store_, kHeroSwapsPendingKey, "old"));
  // A player without a Steam ID or with hero 0 has no first pick, so hero 12 at the start is not a
  // swap from 0.
  pass(snapshot("HeroSelection", "Ranked", {{"", 7}, {kAnn, 0}}));
  pass(snapshot("GameInProgress", "Ranked", {{"", 7}, {kAnn, 12}}));
  EXPECT_EQ(pending(), "old");
  EXPECT_EQ(log_.matching(log::Level::Info, "with 0 swap(s) among 0 tracked pick(s)").size(), 1u);
}

TEST_F(HeroSwapsTest, OnlyRankedAndPlacementLobbiesAreWatched) {
  struct Case {
    const char* mode;
    // Case is ignored but spaces are not trimmed, so " ranked" is no match.
    bool watched;
  } cases[] = {{"Ranked", true},  {"RANKED", true},     {"NewPlayerPlacement", true},
               {"unranked", false}, {" ranked", false}, {"PrivateLobby", false}};
  for (const Case& c : cases) {
    // Puts back a known value, so a write from the case before cannot pass for one from this case.
    ASSERT_TRUE(store::settings_set(*store_, kHeroSwapsPendingKey, ""));
    pass(snapshot("WaitForMapToLoad", c.mode, {{kAnn, 7}}));
    EXPECT_EQ(tracker_.lobby.get().watching, c.watched) << c.mode;
    pass(snapshot("GameInProgress", c.mode, {{kAnn, 8}}));
    EXPECT_EQ(pending() != "", c.watched) << c.mode;
  }
}

TEST_F(HeroSwapsTest, ALobbyThatClosesWritesNothing) {
  pass(snapshot("HeroSelection", "Ranked", {{kAnn, 7}}));
  pass(snapshot("Dashboard", "Ranked", {{kAnn, 12}}));
  EXPECT_EQ(log_.matching(log::Level::Info, "hero swaps: lobby closed without a match start (phase Dashboard); reset")
                .size(),
            1u);
  EXPECT_FALSE(tracker_.lobby.get().watching);
  // The hero differs from the 7 picked earlier, but that lobby was dropped, so there is nothing to
  // compare with.
  pass(snapshot("GameInProgress", "Ranked", {{kAnn, 12}}));
  EXPECT_EQ(pending(), std::nullopt);
}

TEST_F(HeroSwapsTest, AnUnknownMatchIdIsNull) {
  for (const char* id : {"0", ""}) {
    pass(snapshot("HeroSelection", "Ranked", {{kAnn, 7}}, id));
    pass(snapshot("GameInProgress", "Ranked", {{kAnn, 12}}, id));
    // Slot 0 and team 2 are what a scripted player gets when the test names neither.
    EXPECT_EQ(pending(), R"({"matchId":null,"at":)" + at() +
                             R"(,"swaps":[{"accountId":10,"slot":0,"team":2,"from":7,"to":12}]})")
        << id;
  }
}

TEST_F(HeroSwapsTest, AccountsFromTheSteamIdText) {
  struct Case {
    const char* steam_id;
    const char* account;
  } cases[] = {{"76561198000000000", "39734272"}, {"76561197960265728", "76561197960265728"},
               {"123", "123"},                    {"7656119800000000a", "null"},
               {" +42 ", "42"},                   {"0", "null"}};
  for (const Case& c : cases) {
    pass(snapshot("HeroSelection", "Ranked", {{c.steam_id, 7}}));
    pass(snapshot("GameInProgress", "Ranked", {{c.steam_id, 12}}));
    // Doubled braces are literal ones to fmt. The account goes in without quotes, so null is a
    // JSON null.
    EXPECT_EQ(pending(), fmt::format(R"({{"matchId":"555","at":{},"swaps":[{{"accountId":{},"slot":0,"team":2,)"
                                     R"("from":7,"to":12}}]}})",
                                     at(), c.account))
        << c.steam_id;
  }
}

TEST_F(HeroSwapsTest, TheLobbyShowsFirstPicksAndTheMatchTheHeroesHeld) {
  auto heroes = [](const reader::LiveSnapshot& s) {
    std::vector<int> out;
    for (const auto& p : s.players) out.push_back(p.display_hero_id);
    return out;
  };
  // Outside a watched lobby every player shows its own hero.
  EXPECT_EQ(heroes(pass(snapshot("Dashboard", "Ranked", {{kAnn, 7}, {"", 5}}))), (std::vector<int>{7, 5}));
  // In a watched lobby a player without a first pick shows 0, whether the Steam ID is missing or
  // the hero is still 0.
  EXPECT_EQ(heroes(pass(snapshot("HeroSelection", "Ranked", {{kAnn, 7}, {"", 5}, {"9", 0}}))),
            (std::vector<int>{7, 0, 0}));
  // Ann keeps showing 7 after moving to 12, while the third player's first real hero, 4, becomes
  // the pick from here on.
  EXPECT_EQ(heroes(pass(snapshot("HeroSelection", "Ranked", {{kAnn, 12}, {"", 5}, {"9", 4}}))),
            (std::vector<int>{7, 0, 4}));
  EXPECT_EQ(heroes(pass(snapshot("GameInProgress", "Ranked", {{kAnn, 12}, {"", 5}, {"9", 4}}))),
            (std::vector<int>{12, 5, 4}));

  // The live command applies the same overlay under the same lock.
  pass(snapshot("HeroSelection", "Ranked", {{kAnn, 3}}));
  reader::LiveSnapshot live = snapshot("HeroSelection", "Ranked", {{kAnn, 8}, {"9", 4}});
  tracker_.lobby.with([&](const HeroSwapLobby& lobby) { display_hero_ids_apply(lobby, live); });
  // Ann shows 3, the first pick of this new lobby, not the 7 of the last one. Player 9 was not in
  // the pass that opened it, and applying the overlay records no picks, so it shows 0.
  EXPECT_EQ(heroes(live), (std::vector<int>{3, 0}));
}

TEST_F(HeroSwapsTest, ADetachForgetsTheLobby) {
  pass(snapshot("HeroSelection", "Ranked", {{kAnn, 7}}));
  hero_swaps_reset(tracker_);
  EXPECT_FALSE(tracker_.lobby.get().watching);
  EXPECT_TRUE(tracker_.lobby.get().picks.empty());
  // With the pick of 7 forgotten, starting on 12 is not seen as a swap.
  pass(snapshot("GameInProgress", "Ranked", {{kAnn, 12}}));
  EXPECT_EQ(pending(), std::nullopt);
}

}  // namespace
}  // namespace qm::hero_swaps
