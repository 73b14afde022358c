// One live player's sheet: what the modifiers say about the items, the
// pickups read from labels, the item conditions at the player's health,
// the scaled item rows, the abilities at their tiers, and the surface
// computation that joins them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "buildlab/ability_stats/ability_stats.h"
#include "buildlab/catalog/catalog_index.h"
#include "buildlab/catalog/string_token.h"
#include "buildlab/engine/stack_limits.h"
#include "buildlab/item_stats/item_stats.h"
#include "buildlab/mod/conditions.h"
#include "buildlab/mod/surface.h"
#include "buildlab/modifier_tracker/modifier_tracker.h"
#include "engine_fixture.h"

namespace qm::buildlab::testing {
namespace {

// Checks how live modifiers and catalog items become rows for display. live_modifier_track reduces
// the modifiers to timed sources and largest stacks, item_live_state lines these up with an item
// list by position, and item_scale_rows takes such counts to scale per-stack values. Abilities run
// beside that: ability_entries_resolve joins a hero's slots with their upgrade states, and its
// entries feed both the pseudo items and the ability rows. `modifier` builds one input, with token
// 0 when it has no source.
reader::LiveModifier modifier(std::string source, std::int16_t stacks, bool timed = false, std::string label = "") {
  reader::LiveModifier m;
  m.source = std::move(source);
  m.source_token = m.source.empty() ? 0 : string_token(m.source);
  m.stacks = stacks;
  if (timed) m.remaining = 3.0f;
  m.label = std::move(label);
  return m;
}

TEST(LiveModifiers, TimedSourcesStacksAndActiveItems) {
  const std::vector<reader::LiveModifier> mods = {modifier("upgrade_a", 3, true), modifier("upgrade_a", 5),
                                                  modifier("", 9, true), modifier("upgrade_b", 0),
                                                  modifier("upgrade_c", 2)};
  const LiveModifierState live = live_modifier_track(mods);
  // upgrade_a comes once timed with 3 stacks and once untimed with 5: one timed entry is enough to
  // list it, and the larger count is kept. The modifier without a source is left out of both
  // results, although it is timed and has 9 stacks.
  EXPECT_EQ(live.timed_sources, (std::unordered_set<std::string>{"upgrade_a"}));
  EXPECT_EQ(live.largest_stacks.at("upgrade_a"), 5);
  EXPECT_FALSE(live.largest_stacks.contains(""));

  const ItemList items = {item_from(R"({"class_name":"upgrade_a"})"), item_from(R"({"class_name":"upgrade_none"})"),
                          item_from(R"({"class_name":"upgrade_b"})"), item_from(R"({"class_name":"upgrade_c"})")};
  const ItemLiveState state = item_live_state(items, live);
  // Counts follow the item list. upgrade_none has no modifier and counts as 1, while upgrade_b has
  // a modifier with 0 stacks and stays at 0, so absent and zero are different answers.
  EXPECT_EQ(state.stack_counts, (std::vector<std::int32_t>{5, 1, 0, 2}));
  EXPECT_EQ(state.active_items, (ItemPositions{0}));
}

// A label is split at the middle dot, and a part gives a pickup only if it starts with a number
// other than zero followed by a known stat name. "Permanent" and "abc 10 Health" fail on the
// number, "+10" has no name, and "Mystery Stat" is unknown. The percent sign is dropped, "3."
// reads as 3, and the wide and non-breaking spaces are trimmed. Names match in any case, but the
// pickup's label keeps the spelling it was given.
TEST(LiveModifiers, PickupLabels) {
  struct Case {
    const char* label;
    std::vector<std::tuple<std::string, std::string, double>> pickups;
  } cases[] = {
      {"Permanent \xC2\xB7 +25 Bonus Health", {{"EMaxHealth", "Pickup: Bonus Health", 25}}},
      {"-5% Spirit Resist", {{"ETechArmorDamageReduction", "Pickup: Spirit Resist", -5}}},
      {"+12% Fire Rate", {{"EFireRate", "Pickup: Fire Rate", 12}}},
      {"+3. Stamina", {{"EStamina", "Pickup: Stamina", 3}}},
      {"+1.5 Move Speed", {{"EMaxMoveSpeed", "Pickup: Move Speed", 1.5}}},
      {"\xE2\x80\x83+2 FIRE RATE\xC2\xA0", {{"EFireRate", "Pickup: FIRE RATE", 2}}},
      {"+0 Health", {}},
      {"+10", {}},
      {"+10 Mystery Stat", {}},
      {"abc 10 Health", {}},
      {"+4 Health\xC2\xB7+6 Stamina\xC2\xB7", {{"EMaxHealth", "Pickup: Health", 4}, {"EStamina", "Pickup: Stamina", 6}}},
  };
  for (const Case& c : cases) {
    // The modifier has no source, no stacks and no time left, so the label alone produces the
    // result.
    const std::vector<reader::LiveModifier> mods = {modifier("", 0, false, c.label)};
    std::vector<std::tuple<std::string, std::string, double>> got;
    for (const StatBonusEntry& e : pickup_bonuses_parse(mods)) got.emplace_back(e.stat_key, e.label, e.value);
    EXPECT_EQ(got, c.pickups) << c.label;
  }
}

const char* kThresholdItem = R"({"class_name":"upgrade_t","name":"T","properties":{
    "HealthThreshold":{"value":40},
    "BonusFireRate":{"value":"12","usage_flags":["ConditionallyApplied"]},
    "TechResistBelowThreshold":{"value":8,"usage_flags":["ConditionallyApplied"]},
    "Provided":{"value":5,"provided_property_type":"x"},
    "ProvidedZero":{"value":0,"provided_property_type":"x"},
    "ProvidedScaled":{"value":0,"provided_property_type":"x","scale_function":{"class_name":"s","stat_scale":1}},
    "Sectioned":{"value":2,"tooltip_section":"conditional"}}})";

TEST(Conditions, RowsAtAHealthFraction) {
  const auto item = item_from(kThresholdItem);
  const auto rows = buildlab_health_threshold(*item, 0.3);
  // Seven properties give five rows. HealthThreshold supplies the limit and has no row of its own,
  // and ProvidedZero is dropped for its value of 0; ProvidedScaled is also 0 but stays because it
  // has a scale function.
  ASSERT_EQ(rows.size(), 5u);
  // Every unconditional row comes first.
  EXPECT_TRUE(std::ranges::is_sorted(rows, {}, &ConditionRow::conditional));
  auto row = [&](std::string_view label) {
    // The result is dereferenced directly, so ask only for labels that have a row.
    return *std::ranges::find(rows, label, &ConditionRow::label);
  };
  EXPECT_FALSE(row("bonus fire rate").active);  // 30 % is below the threshold of 40
  // The value keeps the JSON kind of the catalog, here a string.
  EXPECT_EQ(row("bonus fire rate").value, "12");
  // Both properties are conditional and share the limit of 40, but they work in opposite
  // directions: at 30 % the one named for being below the threshold is on and the plain bonus is
  // off.
  EXPECT_TRUE(row("tech resist below threshold").active);
  EXPECT_TRUE(row("provided scaled").active);
  EXPECT_TRUE(row("provided scaled").scales);
  EXPECT_TRUE(row("sectioned").conditional);
  EXPECT_EQ(buildlab_scale_row_to_json({row("provided")}).dump(),
            R"([{"label":"provided","value":5,"scales":false,"conditional":false,"active":true}])");

  // Without a threshold a below-threshold property holds below 50 %.
  const auto below = item_from(R"({"class_name":"upgrade_b","name":"B","properties":{
      "BulletResistBelowThreshold":{"value":20,"usage_flags":["ConditionallyApplied"]}}})");
  EXPECT_TRUE(buildlab_health_threshold(*below, 0.49)[0].active);
  // The comparison is strict: exactly 50 % no longer counts as below.
  EXPECT_FALSE(buildlab_health_threshold(*below, 0.5)[0].active);
  const auto flagged_only = item_from(R"({"class_name":"upgrade_f","properties":{
      "Bonus":{"value":3,"usage_flags":["ConditionallyApplied"]}}})");
  const Json groups = buildlab_condition_rows({item_from(kThresholdItem), flagged_only, below}, 0.3);
  // Three items go in and two groups come out. flagged_only has a conditional property but neither
  // a threshold nor a key that speaks of one, so it gives no group.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["source"], "upgrade_t");
  EXPECT_EQ(groups[1]["name"], "B");
  // Underscores become spaces, and a capital after a small letter starts a new word; the capitals
  // in HP and the digit after them do not.
  EXPECT_EQ(condition_label("Max_ChargesHP2x"), "max charges hp2x");
}

TEST(ItemRows, PerStackBasesCapsAndSlots) {
  const StatMap stats = {{"ETechPower", 10}};
  // `extra` is placed before the scaled property, so it must end with a comma when it is not
  // empty. Doubled braces are fmt escapes.
  auto rows_for = [&](std::string_view extra, std::int32_t stacks, double value = 4) {
    const auto item = item_from(fmt::format(R"({{"class_name":"upgrade_s","name":"S","properties":{{{}
        "DamagePerStack":{{"value":{},"scale_function":{{"class_name":"scale_function_single_stat",
          "specific_stat_scale_type":"ETechPower","stat_scale":0.5}}}}}}}})",
                                            extra, value));
    const std::int32_t counts[] = {stacks};
    return item_scale_rows({item}, counts, stats, 0);
  };
  // The base is the value times the stacks, 4 × 3 = 12. MaxStacks limits the count, so 2 gives 4 ×
  // 2 = 8, and a MaxStacks of 0 means no limit.
  EXPECT_EQ(rows_for("", 3)[0].outputs[0].base, 12);
  EXPECT_EQ(rows_for(R"("MaxStacks":{"value":2},)", 3)[0].outputs[0].base, 8);
  EXPECT_EQ(rows_for(R"("MaxStacks":{"value":0},)", 3)[0].outputs[0].base, 12);
  // MaxBonusStacks limits the product and not the count: 4 × 5 = 20 is cut to 10. The limit
  // applies to the size and keeps the sign, so -20 becomes -10 below.
  EXPECT_EQ(rows_for(R"("MaxBonusStacks":{"value":10},)", 5)[0].outputs[0].base, 10);
  EXPECT_EQ(rows_for(R"("MaxBonusStacks":{"value":10},)", 5, -4)[0].outputs[0].base, -10);
  EXPECT_EQ(rows_for("", 0)[0].outputs[0].base, 0);
  const auto row = rows_for("", 1)[0].outputs[0];
  // The stat's share is added to the base: 0.5 × 10 + 4 = 9.
  EXPECT_EQ(row.effective, 0.5 * 10 + 4);

  const auto plain = item_from(R"({"class_name":"upgrade_p","properties":{"X":{"value":1}}})");
  const auto scaled = item_from(R"({"class_name":"upgrade_q","name":"Q","properties":{
      "b":{"value":1,"scale_function":{"class_name":"scale_function_single_stat","specific_stat_scale_type":"ETechPower","stat_scale":1}},
      "B":{"value":2,"tooltip_section":"innate","scale_function":{"class_name":"scale_function_single_stat","specific_stat_scale_type":"ETechPower","stat_scale":1}},
      "Z":{"value":2,"scale_function":{"class_name":"scale_function_single_stat","specific_stat_scale_type":"ETechPower","stat_scale":0}}}})");
  const std::int32_t counts[] = {1, 1, 1};
  const auto entries = item_scale_rows({scaled, plain, scaled}, counts, stats, 0);
  // The item without a scale function gives no entry, yet the third item keeps slot 2: slots are
  // positions in the list passed in, not in the result.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].slot, 0u);
  EXPECT_EQ(entries[1].slot, 2u);
  const Json json = item_stat_entry_json(entries[0]);
  // Three properties have a scale function but only two are written, since Z has a stat_scale of
  // 0. Keys are told apart by case, so "b" and "B" are separate rows.
  ASSERT_EQ(json["outputs"].size(), 2u);
  EXPECT_EQ(json["outputs"][0]["key"], "B");
  // The eighth key is the section, written only for a property that has a tooltip section; the
  // other row has seven.
  EXPECT_EQ(json["outputs"][0].size(), 8u);
  EXPECT_EQ(json["outputs"][0]["section"], "innate");
  EXPECT_EQ(json["outputs"][1].size(), 7u);
}

TEST(StackLimits, OneCapRuleWhateverTheMapOrder) {
  const auto item = item_from(R"({"properties":{"MaxAStacks":{"value":3},"MaxBStacks":{"value":7},
      "MaxZStacks":{"value":0},"MaxStacks":{"value":2}}})");
  const StackLimits limits = item_stack_limits(*item);
  EXPECT_EQ(limits.max_stacks, 2);
  // Of the differently named limits 3, 7 and 0 the largest wins, which makes the result
  // independent of the order of the map. The plain MaxStacks is reported separately.
  EXPECT_EQ(limits.stack_cap, 7);
}

const char* kAbility = R"({"class_name":"ability_a","name":"A","ability_type":"signature","properties":{
    "Damage":{"value":10,"scale_function":{"class_name":"scale_function_kinetic_carbine_damage",
      "specific_stat_scale_type":"EWeaponPower","stat_scale":50}},
    "AbilityCooldown":{"value":30,"scale_function":{"class_name":"scale_function_single_stat",
      "specific_stat_scale_type":"ETechCooldown","stat_scale":0}},
    "Charges":{"value":2,"scale_function":{"class_name":"scale_function_ability_charges","stat_scale":0}},
    "Plain":{"value":5},
    "Buff":{"value":1,"usage_flags":["ConditionallyApplied"]},
    "Buff2":{"value":2,"usage_flags":["ConditionallyApplied"]}},
    "upgrades":[{"property_upgrades":[{"name":"Buff","bonus":4}]},{"property_upgrades":[]},{"property_upgrades":[]}]})";

TEST(Abilities, ValuesAtTheirTiers) {
  const auto ability = item_from(kAbility);
  const StatMap stats = {{"EBulletDamage", 20}, {"ETechCooldown", 0.8}, {"EMaxChargesIncrease", 1}};
  const AbilityTierValues tiers = buildlab_stat_scale_apply(*ability, 1);
  const auto kinetic = ability_value_resolve("Damage", ability->properties.at("Damage"), tiers, stats, 0);
  // The numbers fit a base of 10 × 20 = 200 and a factor of 1 + 50/100 = 1.5, giving 300. The row
  // names EBulletDamage as its stat although the property names EWeaponPower.
  EXPECT_EQ(std::tuple(kinetic.row.base, kinetic.row.scale_factor, kinetic.row.effective, kinetic.row.multiplicative,
                       kinetic.row.scale_stat),
            std::tuple(200.0, 1.5, 300.0, true, std::string("EBulletDamage")));
  const auto cooldown = ability_value_resolve("AbilityCooldown", ability->properties.at("AbilityCooldown"), tiers, stats, 0);
  // The cooldown stat is itself the factor: 30 × 0.8 = 24. With the stat missing, the factor falls
  // back to 1 and the cooldown stays at 30.
  EXPECT_EQ(std::tuple(cooldown.row.effective, cooldown.row.scale_factor, cooldown.row.scale_stat_value), std::tuple(24.0, 0.8, 0.0));
  const auto unset = ability_value_resolve("AbilityCooldown", ability->properties.at("AbilityCooldown"), tiers, {}, 0);
  EXPECT_EQ(std::tuple(unset.row.effective, unset.row.scale_factor), std::tuple(30.0, 1.0));
  const auto charges = ability_value_resolve("Charges", ability->properties.at("Charges"), tiers, stats, 0);
  // Extra charges are added, 2 + 1 = 3, so the factor stays at 1.
  EXPECT_EQ(std::tuple(charges.row.effective, charges.row.scale_factor, charges.row.scale_stat_value), std::tuple(3.0, 1.0, 1.0));
}

TEST(Abilities, EntriesLevelsPseudoItemsAndRows) {
  CatalogIndex catalog;
  for (const char* name : {"ability_a", "ability_b", "ability_d"}) {
    // item_from returns a const record, so a copy is made that can be renamed.
    auto item = std::make_shared<Item>(*item_from(kAbility));
    item->class_name = name;
    catalog.items_by_class[name] = item;
  }
  const auto hero = hero_from(R"({"id":1,"items":{"signature1":"ability_a","signature2":"ability_b",
      "signature3":"ability_missing","signature4":"ability_d"}})");
  // Upgrade states carry the token as a signed 32-bit number; the cast keeps its bits.
  const AbilityUpgradeState states[] = {{static_cast<std::int32_t>(string_token("ability_b")), 1, 7},
                                        {static_cast<std::int32_t>(string_token("ability_b")), 2, 9},
                                        {static_cast<std::int32_t>(string_token("ability_d")), 4, 0xF0000}};
  const auto entries = ability_entries_resolve(*hero, catalog, states, {"ability_d"});
  // signature3 names a class the catalog does not have and is skipped, but the fourth signature
  // keeps slot 4. Of the two states for ability_b, the second is the one that counts.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::tuple(entries[1].slot, entries[1].level, entries[1].raw_upgrade), std::tuple(2, 2, 9u));
  EXPECT_EQ(entries[2].slot, 4);

  const AbilityPseudoItems pseudo = ability_pseudo_items_build(entries);
  ASSERT_EQ(pseudo.items.size(), 2u);  // level 0 gives none
  // Of the ability's six properties only the two conditional ones go into the pseudo item. Buff is
  // its own 1 plus the tier's bonus of 4.
  EXPECT_EQ(pseudo.items[0]->properties.size(), 2u);
  EXPECT_EQ(pseudo.items[0]->properties.at("Buff").value, 5.0);  // the first tier bought at level 2
  // Active positions index the pseudo items. ability_d is third among the entries and sits in slot
  // 4, but moves up to position 1 because ability_a has no item.
  EXPECT_EQ(pseudo.active, (ItemPositions{1}));

  const auto stats = ability_stats_build(entries, {{"EBulletDamage", 20}}, 0);
  const Json level0 = ability_stat_entry_json(stats[0]);
  // An ability at level 0 has no output rows, though all six of its properties are still listed
  // for display.
  EXPECT_EQ(level0["outputs"], Json::array());
  EXPECT_EQ(level0["display"].size(), 6u);
  EXPECT_EQ(std::tuple(level0["t1Earned"], level0["t2Earned"], level0["t3Earned"]), std::tuple(false, false, false));
  const Json level2 = ability_stat_entry_json(stats[1]);
  // Tiers lag behind the level: level 2 has earned the first alone, and level 4 all three.
  EXPECT_EQ(std::tuple(level2["t1Earned"], level2["t2Earned"], level2["t3Earned"]), std::tuple(true, false, false));
  const Json level4 = ability_stat_entry_json(stats[2]);
  EXPECT_EQ(std::tuple(level4["t1Earned"], level4["t2Earned"], level4["t3Earned"]), std::tuple(true, true, true));
  EXPECT_EQ(level4["rawUpgrade"], 0xF0000u);
  EXPECT_EQ(level4["ability_type"], "signature");
  // Rows: the kinetic damage, the conditional buffs, then the utility rows;
  // never the plain property.
  std::vector<std::string> keys;
  for (const Json& row : level4["outputs"]) keys.push_back(row["key"]);
  // AbilityCooldown and Charges get rows despite a stat_scale of 0, which drops a property from
  // the item rows.
  EXPECT_EQ(keys, (std::vector<std::string>{"Damage", "Buff", "Buff2", "AbilityCooldown", "Charges"}));
}

}  // namespace
}  // namespace qm::buildlab::testing
