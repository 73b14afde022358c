/*
 * Checks how the player's preferences and the observed game state become the activity shown in
 * Discord. activity_build turns a PresenceUpdate into a PresenceActivity, and activity_json and
 * set_activity_payload turn that into the text sent. hero_image_url and uuid_v4 supply two of the
 * values, the picture's address and the nonce. The tests start from a working update and alter a
 * few fields, so that a failure points to the field that decided the result.
 */
#include <gtest/gtest.h>

#include "discord/activity.h"
#include "util/product_hosts.h"

namespace qm::discord {
namespace {

// Presence and the running game are switched on, so that the input decides the outcome; the other
// preferences keep their defaults.
PresenceUpdate update_with(PresenceInput input) {
  PresenceUpdate update;
  update.rich_presence = true;
  update.game_running = true;
  update.input = std::move(input);
  return update;
}

PresenceInput in_progress(std::string game_mode, std::string match_mode) {
  PresenceInput input;
  input.game_phase = "GameInProgress";
  input.game_mode = std::move(game_mode);
  input.match_mode = std::move(match_mode);
  input.in_match = true;
  return input;
}

TEST(PresenceActivity, DetailsFollowTheFirstMatchingRow) {
  struct Case {
    const char* name;
    PresenceUpdate update;
    const char* details;
  };
  // A game mode of blanks counts as the hideout, just as "NONE" and "Invalid" do below.
  auto hideout_with_text = update_with(in_progress("  ", ""));
  hideout_with_text.input.hideout_text = "Polishing the blade";
  auto hideout_text_hidden = hideout_with_text;
  // Hiding the hero's name hides the hideout text as well, and the general hideout line takes its
  // place.
  hideout_text_hidden.show_hero_name = false;
  auto brawl = update_with(in_progress("StreetBrawl", "Unranked"));
  brawl.input.has_brawl_score = true;
  brawl.input.brawl_score_own = 2;
  brawl.input.brawl_score_other = 1;
  auto status_off = brawl;
  // The score is still present in this copy, which shows that the preference outranks it.
  status_off.show_match_status = false;
  PresenceInput starting;
  starting.game_phase = "PreGameWait";
  starting.in_match = true;
  PresenceInput menus;
  menus.game_phase = "WaitingForPlayers";
  auto grass = update_with(PresenceInput{});
  grass.game_running = false;
  // Several conditions can hold at once and the earlier rule wins: a brawl with a score shows
  // "(2-1)", and the mode's name alone appears only without one.
  const Case cases[] = {
      {"hideout text", hideout_with_text, "Polishing the blade"},
      {"hideout text without hero", hideout_text_hidden, "Relaxing in the Hideout"},
      {"NONE is the hideout", update_with(in_progress("NONE", "Unranked")), "Relaxing in the Hideout"},
      {"Invalid is the hideout", update_with(in_progress("Invalid", "")), "Relaxing in the Hideout"},
      {"brawl score", brawl, "Street Brawl (2-1)"},
      {"unranked is standard", update_with(in_progress("Normal", " Unranked ")), "Playing Standard"},
      {"other match mode shown", update_with(in_progress("Normal", "Ranked")), "Playing Ranked"},
      {"brawl without score", update_with(in_progress("StreetBrawl", "")), "Playing Street Brawl"},
      {"match status off", status_off, "Playing Deadlock"},
      {"starting", update_with(starting), "Starting Match"},
      {"menus", update_with(menus), "In Menus"},
      {"no game", grass, "Touching Grass"},
  };
  for (const auto& c : cases) EXPECT_EQ(activity_build(c.update, 100).details, c.details) << c.name;
}

TEST(PresenceActivity, PartyLineHeroAndButtons) {
  auto update = update_with(in_progress("Normal", "Unranked"));
  update.input.in_party = true;
  update.input.team_size = 6;
  update.input.party_count = 5;
  EXPECT_EQ(activity_build(update, 1).state, "In a Party (5 of 6)");
  // A party of one reads as solo; once in_party is false there is no state line at all.
  update.input.party_count = 1;
  EXPECT_EQ(activity_build(update, 1).state, "Playing Solo");
  update.input.in_party = false;
  EXPECT_EQ(activity_build(update, 1).state, std::nullopt);

  // The hero needs its image; a blank name shows the product's.
  update.input.hero_name = "  ";
  auto no_image = activity_build(update, 1);
  EXPECT_EQ(no_image.large_image, "quillmarsh_logo");
  EXPECT_EQ(no_image.small_image, std::nullopt);
  update.input.hero_image = "https://cdn.example/hero.webp";
  auto shown = activity_build(update, 1);
  EXPECT_EQ(shown.large_image, "https://cdn.example/hero.webp");
  EXPECT_EQ(shown.large_text, "Quillmarsh Rarivuzaz");
  // With a hero picture in the large place the logo moves to the small one; without it the logo is
  // large and the small place stays empty.
  EXPECT_EQ(shown.small_image, "quillmarsh_logo");

  // No account: no stats button, whatever the preference says.
  update.show_quillmarsh_button = true;
  auto signed_out = activity_build(update, 1);
  ASSERT_EQ(signed_out.buttons.size(), 1U);
  EXPECT_EQ(signed_out.buttons[0].label, "Get Quillmarsh");
  // Nothing but the account is added, so the stats button is on by default. It goes before the
  // download button.
  update.account_id = 4242;
  auto both = activity_build(update, 1);
  ASSERT_EQ(both.buttons.size(), 2U);
  EXPECT_EQ(both.buttons[0].label, "View Stats");
  EXPECT_EQ(both.buttons[0].url, std::string(kSiteOrigin) + "/profile/4242");
  EXPECT_EQ(both.buttons[1].url, std::string(kSiteOrigin));
}

TEST(PresenceActivity, JsonKeepsItsKeyOrderAndLeavesOutWhatIsAbsent) {
  // Filled by position: start time, buttons, large image and its text, details, state, small image
  // and its text. The JSON has another order, with state first.
  PresenceActivity bare{std::nullopt, {}, "quillmarsh_logo", "Quillmarsh Rarivuzaz", "In Menus", {}, {}, {}};
  EXPECT_EQ(json_dump(activity_json(bare)),
            R"({"details":"In Menus","assets":{"large_image":"quillmarsh_logo","large_text":"Quillmarsh Rarivuzaz"}})");
  PresenceActivity full{1700000000, {{"View Stats", "https://x/profile/1"}}, "https://h", "Haze", "Playing Standard",
                        "Playing Solo", "quillmarsh_logo", "Quillmarsh Rarivuzaz"};
  EXPECT_EQ(json_dump(activity_json(full)),
            R"({"state":"Playing Solo","details":"Playing Standard","timestamps":{"start":1700000000},)"
            R"("assets":{"large_image":"https://h","large_text":"Haze","small_image":"quillmarsh_logo",)"
            R"("small_text":"Quillmarsh Rarivuzaz"},"buttons":[{"label":"View Stats","url":"https://x/profile/1"}]})");
  // Clearing sends an explicit null, unlike the optional keys above, which are left out.
  EXPECT_EQ(set_activity_payload(77, nullptr, "n"), R"({"cmd":"SET_ACTIVITY","args":{"pid":77,"activity":null},"nonce":"n"})");
}

TEST(PresenceActivity, HeroImageUrlTakesTheFirstTextInItsOrder) {
  std::string long_url = "https://" + std::string(249, 'a');  // 257 bytes
  struct Case {
    const char* images;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"icon_hero_card":"https://card","icon_image_small":"https://small"})", "https://small"},
      {R"({"icon_image_small_webp":7,"minimap_image":"https://map"})", "https://map"},
      {R"({"icon_image_small_webp":"http://plain","icon_hero_card":"https://card"})", std::nullopt},
      {R"({"other":"https://x"})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hero_image_url(Json::parse(c.images)), c.expected) << c.images;
  Json exactly = {{"icon_hero_card", "https://" + std::string(248, 'a')}};
  EXPECT_TRUE(hero_image_url(exactly).has_value());
  Json too_long = {{"icon_hero_card", long_url}};
  EXPECT_FALSE(hero_image_url(too_long).has_value());
}

TEST(PresenceActivity, NoncesAreVersionFourUuids) {
  std::string a = uuid_v4();
  std::string b = uuid_v4();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36U);
  // Index 14 holds the version digit and index 19 the variant, whose two fixed top bits allow 8,
  // 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (std::size_t i : {8U, 13U, 18U, 23U}) EXPECT_EQ(a[i], '-');
}

}  // namespace
}  // namespace qm::discord
