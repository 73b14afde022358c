/*
 * Checks how one reading of the live game becomes the input for the presence. party_size_next
 * derives the party's size from the snapshot and the size before it, and
 * presence_input_from_snapshot takes that size with the snapshot and the optional hero data. The
 * size has to be carried from tick to tick, because it is counted in the hideout but shown during
 * the match.
 */
#include <gtest/gtest.h>

#include "discord/poller_presence.h"

namespace qm::discord {
namespace {

reader::LivePlayer player(std::string steam_id, int team, bool local = false) {
  reader::LivePlayer p;
  p.steam_id = std::move(steam_id);
  p.team = team;
  p.is_local = local;
  // Different names show whether the local player's hero was taken or somebody else's.
  p.hero_name = local ? "Haze" : "Other";
  return p;
}

reader::LiveSnapshot snapshot(std::string phase, std::string game_mode, bool in_match) {
  reader::LiveSnapshot s;
  s.in_match = in_match;
  s.match_state.game_phase = std::move(phase);
  s.match_state.game_mode = std::move(game_mode);
  return s;
}

TEST(PollerPresence, PartyIsCountedInTheHideoutAndCarriedIntoTheMatch) {
  // The mode is recognised as the hideout despite its blanks and lower case.
  auto hideout = snapshot("GameInProgress", " none ", false);
  hideout.players = {player("765", 2, true), player("", 2), player("766", 2), player("767", 3)};
  EXPECT_EQ(party_size_next(hideout, 1), 3U);
  hideout.players = {player("", 2, true)};
  EXPECT_EQ(party_size_next(hideout, 5), 1U);  // nobody with an id: at least one

  auto match = snapshot("GameInProgress", "Normal", true);
  // In the match and while it loads the former size stands; the menus below reset it to one.
  EXPECT_EQ(party_size_next(match, 3), 3U);
  auto loading = snapshot("PreGameWait", "Normal", true);
  EXPECT_EQ(party_size_next(loading, 3), 3U);
  auto menus = snapshot("", "", false);
  EXPECT_EQ(party_size_next(menus, 3), 1U);
}

TEST(PollerPresence, InputFromTheTick) {
  auto brawl = snapshot("GameInProgress", " StreetBrawl ", true);
  brawl.match_state.match_mode = "Unranked";
  brawl.match_state.clock = 90.7F;
  brawl.match_state.brawl_score = reader::BrawlScore{1, 2};  // team2 1, team3 2
  // The local player is second, so the hero must be found by the flag and not by position.
  brawl.players = {player("1", 2), player("2", 3, true)};
  PresenceHero hero{Json{{"icon_image_small", "https://img"}}, "  Polishing  "};
  // A party of 6 goes in, but a Street Brawl team has 4, so 4 is reported.
  PresenceInput input = presence_input_from_snapshot(brawl, hero, 6);
  EXPECT_EQ(input.hero_name, "Haze");
  EXPECT_EQ(input.hero_image, "https://img");
  EXPECT_EQ(input.hideout_text, "Polishing");
  EXPECT_TRUE(input.has_clock);
  EXPECT_FLOAT_EQ(input.clock_secs, 90.7F);
  EXPECT_TRUE(input.has_brawl_score);
  EXPECT_EQ(input.brawl_score_own, 2U);  // the local player is on team 3
  EXPECT_EQ(input.brawl_score_other, 1U);
  EXPECT_TRUE(input.in_party);
  EXPECT_EQ(input.team_size, 4U);
  EXPECT_EQ(input.party_count, 4U);  // capped at the team

  auto menus = snapshot("", "", false);
  // A party of one is no party, and outside Street Brawl the team size is 6.
  PresenceInput idle = presence_input_from_snapshot(menus, std::nullopt, 1);
  EXPECT_FALSE(idle.in_party);
  EXPECT_EQ(idle.team_size, 6U);
  EXPECT_EQ(idle.hero_image, std::nullopt);
  EXPECT_EQ(idle.hideout_text, std::nullopt);
  EXPECT_FALSE(idle.has_clock);

  // No local player: team 2's score first; a blank hideout line is absent.
  auto spectating = snapshot("GameInProgress", "StreetBrawl", true);
  spectating.match_state.brawl_score = reader::BrawlScore{3, 0};
  PresenceInput seen = presence_input_from_snapshot(spectating, PresenceHero{Json::object(), " "}, 2);
  EXPECT_EQ(seen.brawl_score_own, 3U);
  EXPECT_EQ(seen.hideout_text, std::nullopt);
  EXPECT_EQ(seen.hero_name, "");
}

}  // namespace
}  // namespace qm::discord
