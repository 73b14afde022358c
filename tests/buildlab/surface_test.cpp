// The build-lab sheet of one live player over a small catalog (two heroes,
// eight items, four abilities with tiers), and the command as the page
// calls it with the reader's kept roster.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "buildlab/catalog/catalog.h"
#include "buildlab/catalog/catalog_index.h"
#include "buildlab/catalog/string_token.h"
#include "buildlab/commands.h"
#include "buildlab/mod/surface.h"
#include "catalog_fixture.h"
#include "engine_fixture.h"
#include "fixtures/dispatch.h"
#include "reader/attachment_stand_in.h"
#include "reader/core/reader_core.h"
#include "reader/live/live_test_support.h"
#include "reader/commands/buildlab_scenario.h"
#include "store/commands.h"
#include "support/test_host.h"

namespace qm::buildlab::testing {
namespace {

// A bare member without outer braces, so it is valid JSON only when spliced into a property
// object, as the two builders below do. It makes the property grow by 0.5 for each point of
// ETechPower.
constexpr const char* kScale = R"("scale_function":{"class_name":"scale_function_single_stat",
    "specific_stat_scale_type":"ETechPower","stat_scale":0.5})";

// Doubled braces are literal ones to fmt, while kScale goes in as an argument, so its own single
// braces are left alone. For n = 3 the ability is ability_3 with a Damage of 30 and one tier that
// adds 5 to it.
std::string ability_json(int n) {
  return fmt::format(R"({{"class_name":"ability_{}","name":"Ability {}","properties":{{
      "Damage":{{"value":{},{}}},"Buff":{{"value":2,"usage_flags":["ConditionallyApplied"]}}}},
      "upgrades":[{{"property_upgrades":[{{"name":"Damage","bonus":5}}]}}]}})",
                     n, n, 10 * n, kScale);
}

// Built by plain concatenation, so braces are single here. The set differs on purpose from what
// player() holds: upgrade_none_held is in the catalog but on no player, and upgrade_missing is on
// the player but not in the catalog.
std::string catalog_json() {
  std::string items = R"({"class_name":"citadel_weapon_alpha","weapon_info":{"bullet_damage":5}},
      {"class_name":"upgrade_armor","name":"Armor","cost":500,"item_slot_type":"vitality",
       "properties":{"BonusHealth":{"value":100,"provided_property_type":"x"}}},
      {"class_name":"upgrade_low","name":"Low","cost":800,"item_slot_type":"weapon","properties":{
       "HealthThreshold":{"value":60},
       "BulletResistBelowThreshold":{"value":20,"usage_flags":["ConditionallyApplied"]}}},
      {"class_name":"upgrade_stack","name":"Stack","cost":1250,"item_slot_type":"spirit","properties":{
       "DamagePerStack":{"value":4,)" + std::string(kScale) + R"(}}},
      {"class_name":"upgrade_plain","name":"Plain","properties":{"X":{"value":1}}},
      {"class_name":"upgrade_none_held","name":"Unheld"})";
  // The comma goes before each ability because the list already ends in an item, which leaves no
  // trailing comma for the parser to refuse.
  for (int n = 1; n <= 4; ++n) items += "," + ability_json(n);
  // Alpha names its weapon by the class of a catalog item, while Beta carries the weapon's figures
  // inline and has no abilities, so both forms of weapon and an empty ability list can be tested.
  return R"({"build_id":"b1","items":[)" + items + R"(],"heroes":[
      {"id":1,"name":"Alpha","starting_stats":{"health":{"value":600,"display_stat_name":"EMaxHealth"}},
       "items":{"weapon_primary":"citadel_weapon_alpha","signature1":"ability_1","signature2":"ability_2",
                "signature3":"ability_3","signature4":"ability_4"},
       "level_info":{"2":{"use_standard_upgrade":true},"3":{"use_standard_upgrade":true},
                     "4":{"use_standard_upgrade":true},"5":{"use_standard_upgrade":true}}},
      {"id":2,"name":"Beta","starting_stats":{"health":{"value":600,"display_stat_name":"EMaxHealth"}},
       "items":{"weapon_primary":{"weapon_info":{"bullet_damage":7}}}}]})";
}

// The index takes over the parsed catalog by move, so the local one must not be read after the
// call.
std::shared_ptr<const CatalogIndex> small_catalog() {
  auto catalog = catalog_parse(catalog_json());
  EXPECT_TRUE(catalog) << catalog.error();
  return catalog_index_build(std::move(*catalog));
}

// Builds the local player of slot 2 at level 5. Tests vary only the hero and the health, and
// change other members on the returned copy.
reader::LivePlayer player(std::int32_t hero, std::int32_t health) {
  reader::LivePlayer p;
  p.slot = 2;
  p.is_local = true;
  p.hero_id = hero;
  p.level = 5;
  p.health = health;
  // The unknown upgrade_missing sits before upgrade_stack, so the stack item is at position 3 in
  // this list but at position 2 once unmatched items are left out.
  for (const char* name : {"upgrade_armor", "upgrade_low", "upgrade_missing", "upgrade_stack", "upgrade_plain"})
    p.items.push_back({string_token(name), name});
  reader::LiveModifier stacked;
  stacked.source = "upgrade_stack";
  stacked.source_token = string_token("upgrade_stack");
  stacked.stacks = 3;
  // Copied from the stack modifier, so it also carries 3 stacks; only the source and its token are
  // replaced. It goes into the list twice below to show that one item gives one resolved member.
  reader::LiveModifier low = stacked;
  low.source = "upgrade_low";
  low.source_token = string_token("upgrade_low");
  reader::LiveModifier pickup;
  // The pickup has no source item, so its bonus can come only from this text. The two escaped
  // bytes are a UTF-8 middle dot, and the space after them ends the hex escape, which would
  // otherwise swallow following hex digits.
  pickup.label = "Permanent \xC2\xB7 +25 Bonus Health";
  p.modifiers = {stacked, low, low, pickup};
  return p;
}

// Takes the viewer values before the upgrades, the reverse of the order in which
// buildlab_surface_compute receives them.
Json compute(const reader::LivePlayer& p, std::vector<StatViewerValue> viewer = {},
             std::vector<AbilityUpgradeState> upgrades = {}) {
  // Built on the first call and shared by the later ones, so no test may rely on a catalog of its
  // own through this helper.
  static const auto catalog = small_catalog();
  return buildlab_surface_compute(p, upgrades, viewer, *catalog);
}

TEST(Surface, TheSevenMembersAndASecondPassAtLiveHealth) {
  const std::uint32_t low = string_token("upgrade_low");
  const Json full = compute(player(1, 0));
  std::vector<std::string> keys;
  // The names are collected in iteration order and compared as a list, so the order of the members
  // is checked as well. It is not alphabetical, so the object has to keep the order of insertion.
  for (const auto& [key, value] : full.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"stats", "breakdown", "resolved", "buildMods", "statues", "itemStats",
                                            "abilityStats"}));
  // Health 0 is full health: one pass, the below-threshold resist off.
  EXPECT_FALSE(full["resolved"][std::to_string(low)]["provided"][0]["active"]);
  EXPECT_EQ(full["resolved"].size(), 2u);  // two modifiers of one item give one member

  // The pickup feeds the maximum health: 600 + 100 + 25 here.
  const double max_health = full["stats"]["EMaxHealth"];
  // With 725 as the maximum, half is 362.5, cut to 362. That is just under 50 %, below the item's
  // threshold of 60, so the resist switches on.
  const Json half = compute(player(1, static_cast<std::int32_t>(max_health / 2)));
  EXPECT_TRUE(half["resolved"][std::to_string(low)]["provided"][0]["active"]);
  EXPECT_TRUE(half["buildMods"][0]["provided"][0]["active"]);
  EXPECT_EQ(half["buildMods"][0]["source"], "upgrade_low");
  EXPECT_NE(half["stats"]["EBulletArmorDamageReduction"], full["stats"]["EBulletArmorDamageReduction"]);
  // At 725 of 725 the player is above the threshold, so the figures must equal those of health 0,
  // which stands for full health.
  EXPECT_EQ(compute(player(1, static_cast<std::int32_t>(max_health)))["stats"], full["stats"]);

  // Item rows: positions among the matched items; the stack item has 3 stacks.
  ASSERT_EQ(full["itemStats"].size(), 1u);
  // upgrade_armor is 0, upgrade_low is 1, upgrade_missing is skipped and upgrade_stack is 2. It is
  // also the only held item with a scale function.
  EXPECT_EQ(full["itemStats"][0]["slot"], 2);
  // DamagePerStack of 4 times the modifier's 3 stacks.
  EXPECT_EQ(full["itemStats"][0]["outputs"][0]["base"], 12.0);
  ASSERT_EQ(full["abilityStats"].size(), 4u);
  // Ability slots count from 1, unlike the item positions above, so the fourth ability is slot 4.
  EXPECT_EQ(full["abilityStats"][3]["slot"], 4);
}

TEST(Surface, UnknownHeroAndTheWeaponOfEitherForm) {
  // No hero in the catalog has id 99. The sheet still comes back with its stats object, and the
  // abilities are an empty array rather than null or absent.
  const Json unknown = compute(player(99, 0));
  EXPECT_EQ(unknown["abilityStats"], Json::array());
  EXPECT_TRUE(unknown["stats"].is_object());
  EXPECT_EQ(compute(player(1, 0))["stats"]["EBulletDamage"], 5.0);
  EXPECT_EQ(compute(player(2, 0))["stats"]["EBulletDamage"], 7.0);
}

TEST(Surface, StatViewerValuesTurnPickupsOffAndSumPerKey) {
  const Json with_pickup = compute(player(1, 0));
  // The presence of a viewer value is what counts, not its size: even a zero makes the sheet drop
  // the pickup's 25 health, which lowers the maximum.
  const Json zeros = compute(player(1, 0), {{"MODIFIER_VALUE_TECH_POWER", 0, 0}});
  EXPECT_LT(zeros["stats"]["EMaxHealth"].get<double>(), with_pickup["stats"]["EMaxHealth"].get<double>());
  // Two values under one key add up, 2 + 3 = 5, and the unknown key gives no row, so a single
  // statue remains.
  const Json statues = compute(player(1, 0), {{"MODIFIER_VALUE_TECH_POWER", 2, 0},
                                              {"MODIFIER_VALUE_TECH_POWER", 3, 0},
                                              {"MODIFIER_VALUE_NOTHING_KNOWN", 9, 0}});
  ASSERT_EQ(statues["statues"].size(), 1u);
  EXPECT_EQ(statues["statues"][0]["value"], 5.0);
}

TEST(Surface, TokensAboveTheSignedRangeStayUnsigned) {
  // Find an item name whose token has the top bit set.
  std::string name;
  // The name doubles as the stop condition: the loop runs until a token above 0x7FFFFFFF fills it
  // in. Searching avoids a fixed name whose token would have to be worked out by hand.
  for (int i = 0; name.empty(); ++i)
    if (string_token(fmt::format("upgrade_big_{}", i)) > 0x7FFFFFFFu) name = fmt::format("upgrade_big_{}", i);
  auto catalog = catalog_parse(fmt::format(R"({{"items":[{{"class_name":"{}","name":"Big"}}]}})", name));
  ASSERT_TRUE(catalog);
  const auto index = catalog_index_build(std::move(*catalog));
  reader::LivePlayer p;
  reader::LiveModifier m;
  m.source = name;
  m.source_token = string_token(name);
  p.modifiers = {m};
  const Json reply = buildlab_surface_compute(p, {}, {}, *index);
  ASSERT_EQ(reply["resolved"].size(), 1u);
  // Member names are decimal text. A token that passed through a signed 32-bit integer would come
  // out with a minus sign and miss this key.
  EXPECT_EQ(reply["resolved"].begin().key(), std::to_string(string_token(name)));
}

TEST(Surface, BoonsByLevel) {
  auto hero = hero_from(R"({"level_info":{"2":{"use_standard_upgrade":true},"3":{"use_standard_upgrade":true},
      "4":{"use_standard_upgrade":true},"5":{"use_standard_upgrade":true}}})");
  // Each level from 2 up to the player's own that has the standard upgrade counts once: levels 2
  // to 5 give 4, and level 1 gives none.
  EXPECT_EQ(buildlab_boon_count(hero.get(), 5), 4);
  EXPECT_EQ(buildlab_boon_count(hero.get(), 1), 0);
  EXPECT_EQ(buildlab_boon_count(nullptr, 5), 0);
  // Levels 2, 3, 4 and 6 qualify and level 5 does not, so there are four steps. A boon count of 2
  // doubles them to 8, while 0 and the string "2" fall back to one boon per step. The member is
  // spliced in as raw JSON, hence the inner quotes.
  for (const auto& [member, boons] : {std::pair{"2", 8.0}, std::pair{"0", 4.0}, std::pair{"\"2\"", 4.0}}) {
    auto with = hero_from(fmt::format(R"({{"standard_level_up_upgrades":{{"MODIFIER_VALUE_BOON_COUNT":{}}},
        "level_info":{{"2":{{"use_standard_upgrade":true}},"3":{{"use_standard_upgrade":true}},
        "4":{{"use_standard_upgrade":true}},"5":{{"use_standard_upgrade":false}},"6":{{"use_standard_upgrade":true}}}}}})",
                                      member));
    EXPECT_EQ(buildlab_boon_count(with.get(), 6), boons) << member;
  }
}

class SurfaceCommandTest : public CatalogTest {
 protected:
  // The app shares ownership of the store, the state and the reader, so a test can still change
  // them after this point and the command sees the change.
  SurfaceCommandTest() {
    store::register_store_commands(table_);
    register_buildlab_commands(table_);
    app_.manage(store_);
    app_.manage(state_);
    app_.manage(reader_);
  }
  // Slot -1 asks for the local player; other numbers name a slot of the roster.
  qm::testing::CommandAnswer surface(std::int32_t slot) {
    return qm::testing::dispatch_and_wait(table_, app_, "buildlab_surface", Json{{"slot", slot}});
  }

  std::shared_ptr<BuildLabState> state_ = std::make_shared<BuildLabState>();
  std::shared_ptr<reader::GameReader> reader_ = std::make_shared<reader::GameReader>();
  shell::AppHandle app_ = qm::test::test_app_handle();
  commands::CommandTable table_;
};

TEST_F(SurfaceCommandTest, TheLocalPlayerAPlayerByItsSlotOrTheFixedErrors) {
  EXPECT_EQ(table_.find("buildlab_surface")->mode, commands::Mode::Blocking);
  // Must run before the setting is written. The later calls also show that this failure is not
  // remembered: once the catalog is stored, the same command finds it.
  EXPECT_EQ(surface(-1).value, (Json{{"error", "catalog not loaded"}}));

  ASSERT_TRUE(store::settings_set(*store_, kCatalogSettingKey, catalog_json()));
  // No game and nothing kept: a fresh roster without players.
  EXPECT_EQ(surface(-1).value, (Json{{"error", "no such player"}, {"slot", -1}}));

  auto roster = std::make_shared<reader::LiveSnapshot>();
  // The other player goes first in the roster, so the local one has to be found by its flag and
  // not by its position.
  reader::LivePlayer other = player(2, 0);
  other.is_local = false;
  other.slot = 3;
  roster->players = {other, player(1, 0)};
  qm::test::kept_roster_set(*reader_, roster);
  const auto local = surface(-1);
  ASSERT_TRUE(local.ok);
  EXPECT_EQ(local.value["abilityStats"].size(), 4u);  // hero 1's abilities
  EXPECT_EQ(surface(3).value["abilityStats"], Json::array());  // hero 2 has none
  EXPECT_EQ(surface(7).value, (Json{{"error", "no such player"}, {"slot", 7}}));
}

// The roster's local player sits in slot 3 while the game's local
// controller is the one in slot 5 (a kept roster a tick old, say): the
// sheet reads slot 3's controller, whose stat viewer is empty, and never
// the other player's values, which would turn the pickups off.
TEST_F(SurfaceCommandTest, TheControllerReadIsTheChosenPlayers) {
  QM_START_GAME(game, reader::test::buildlab_scenario());
  QM_ATTACH_READER(*reader_, game);
  ASSERT_TRUE(store::settings_set(*store_, kCatalogSettingKey, catalog_json()));
  // player() builds slot 2, so the slot is moved to 3 to differ from that of the game's local
  // controller.
  reader::LivePlayer chosen = player(1, 0);
  chosen.slot = 3;
  auto roster = std::make_shared<reader::LiveSnapshot>();
  roster->players = {chosen};
  qm::test::kept_roster_set(*reader_, roster);

  const auto answer = surface(-1);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["stats"]["EMaxHealth"], compute(chosen)["stats"]["EMaxHealth"]);
  // Proves that the check above can fail: a non-empty viewer would drop the pickup and give a
  // different maximum health.
  EXPECT_NE(answer.value["stats"]["EMaxHealth"], compute(chosen, {{"EClipSize", 30, 700}})["stats"]["EMaxHealth"]);
}

}  // namespace
}  // namespace qm::buildlab::testing
