// Items' properties into sums and products: the threshold gate, stacks and
// caps, the override tables, the combination by stat and the tracker.
#include "buildlab/engine/modifier_accumulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_fixture.h"

namespace qm::buildlab::testing {
namespace {

// Pairs the returned totals with the tracker that the same call fills through its last argument,
// so a test can check the figures and the recorded contributions of one run side by side.
struct Accumulated {
  ItemModifierTotals totals;
  ModifierTracker tracker;
};

// The defaults describe a build with no item switched on, no stack counts and full health, so a
// test names only the condition it changes. Positions in active count from 0 in the order of
// items.
Accumulated accumulate(const ItemList& items, const ItemPositions& active = {}, std::vector<std::int32_t> stacks = {},
               double health_fraction = 1) {
  Accumulated run;
  run.totals = buildlab_modifier_accumulate(items, active, stacks, health_fraction, run.tracker);
  return run;
}

// An absent key gives NaN, which equals no number, so a comparison with a figure fails instead of
// passing as 0. That keeps "never added" apart from "added as 0", a difference the combination
// test relies on for EMaxHealth.
double value_in(const StatMap& map, std::string_view key) {
  const auto found = map.find(key);
  return found == map.end() ? std::nan("") : found->second;
}

TEST(ModifierAccumulate, NoItemsLeaveOnlyTheMultiplicativeSeeds) {
  const Accumulated run = accumulate({});
  EXPECT_TRUE(run.totals.flat.empty() && run.totals.percentage.empty());
  EXPECT_TRUE(run.totals.barrier_rows.empty() && run.totals.base_health_percent.empty());
  EXPECT_TRUE(run.tracker.empty());
  // Every multiplicative stat is seeded, even with no items; the stat table test lists the same
  // fourteen positions. The seed is 1 because the factors are multiplied in, and 1 leaves a
  // product unchanged.
  ASSERT_EQ(run.totals.multiplier.size(), 14u);
  for (const auto& [key, factor] : run.totals.multiplier) EXPECT_EQ(factor, 1.0) << key;
}

TEST(ModifierAccumulate, OverridesApplyWhileTheItemIsOnAndFallBackOtherwise) {
  // An empty argument leaves the provided type out of the JSON altogether rather than writing an
  // empty one. The doubled braces are fmt escapes for single ones; only the bare {} takes the
  // optional fragment.
  const auto healbuff = [](std::string_view provided) {
    return item_from(fmt::format(R"({{"name":"Healing Rite","class_name":"upgrade_healbuff",
        "properties":{{"BonusFireRate":{{"value":20{}}}}}}})",
                                 provided.empty() ? "" : fmt::format(R"(,"provided_property_type":"{}")", provided)));
  };
  // Off: the override does not hold, so the property's own type decides.
  Accumulated off = accumulate({healbuff("")});
  // With neither an override in force nor a provided type, the property has no stat to feed, so
  // nothing is recorded.
  EXPECT_TRUE(off.tracker.empty());
  off = accumulate({healbuff("MODIFIER_VALUE_TECH_POWER")});
  // The same 20 now lands under the provided type's stat, and fire rate must stay untouched, or
  // the value would count twice.
  EXPECT_EQ(value_in(off.totals.flat, "ETechPower"), 20);
  EXPECT_FALSE(off.totals.flat.contains("EFireRate"));
  // On: the override's modifier, flat because fire rate is a percent-increase stat.
  const Accumulated on = accumulate({healbuff("")}, {0});
  EXPECT_EQ(value_in(on.totals.flat, "EFireRate"), 20);
  EXPECT_EQ(entries_of(on.tracker, "EFireRate"), (std::vector<Entry>{{"Healing Rite", 20, "flat", std::nullopt}}));

  // Dropped rows win over a provided type; an overriding class never reads
  // the table by property name.
  const Accumulated dropped =
      accumulate({item_from(R"({"class_name":"upgrade_magic_storm",
      "properties":{"ImbuedTechPower":{"value":30,"provided_property_type":"MODIFIER_VALUE_TECH_POWER"}}})"),
                  item_from(R"({"class_name":"upgrade_critshot","properties":{"Regeneration":{"value":3}}})"),
                  item_from(R"({"class_name":"upgrade_other","properties":{"Regeneration":{"value":3},
      "TechPowerReduction":{"value":9,"provided_property_type":"MODIFIER_VALUE_TECH_POWER"}}})")},
                 {0, 1, 2});
  // Two properties could have put tech power here, ImbuedTechPower and TechPowerReduction, and
  // both are dropped despite their provided type. All three items are on, so the item state is not
  // what keeps them out.
  EXPECT_FALSE(dropped.totals.flat.contains("ETechPower"));
  // Two items carry Regeneration 3, but only upgrade_other resolves it by property name;
  // upgrade_critshot has overrides of its own, so its 3 does not appear. The label is the class
  // name because the item has no name.
  EXPECT_EQ(entries_of(dropped.tracker, "EBaseHealthRegen"),
            (std::vector<Entry>{{"upgrade_other", 3, "flat", std::nullopt}}));

  // "active" properties need the item on.
  const auto active_only = item_from(R"({"properties":{"P":{"value":4,"tooltip_section":"active",
      "provided_property_type":"MODIFIER_VALUE_HEALTH_MAX"}}})");
  EXPECT_FALSE(accumulate({active_only}).totals.flat.contains("EMaxHealth"));
  // The item has neither name nor class name, so its entry carries the fallback label "Item".
  EXPECT_EQ(entries_of(accumulate({active_only}, {0}).tracker, "EMaxHealth"),
            (std::vector<Entry>{{"Item", 4, "flat", std::nullopt}}));
}

TEST(ModifierAccumulate, StacksCountUpToTheirMaximumAndCap) {
  // The maximum is passed as text and pasted in as a JSON number, so each case can choose its own
  // limit.
  const auto berserker = [](std::string_view max_stacks) {
    return item_from(fmt::format(R"({{"name":"Berserker","class_name":"upgrade_berserker",
        "properties":{{"WeaponPowerPerStack":{{"value":5}},"MaxStacks":{{"value":{}}}}}}})",
                                 max_stacks));
  };
  struct Case {
    std::string_view max_stacks;
    std::vector<std::int32_t> stacks;
    double total;
    std::string label;
  } cases[] = {
      {"10", {3}, 15, "Berserker \u00d73"},  {"10", {12}, 50, "Berserker \u00d710"},
      {"0", {12}, 60, "Berserker \u00d712"}, {"10", {}, 5, "Berserker"},  // past the stack list: one stack
      {"10", {1}, 5, "Berserker"},
  };
  for (const Case& c : cases) {
    // No item is switched on here, so per-stack amounts count without the item being active.
    const Accumulated run = accumulate({berserker(c.max_stacks)}, {}, c.stacks);
    EXPECT_EQ(value_in(run.totals.flat, "EBaseWeaponDamageIncrease"), c.total) << c.label;
    EXPECT_EQ(entries_of(run.tracker, "EBaseWeaponDamageIncrease"),
              (std::vector<Entry>{{c.label, c.total, "flat", std::nullopt}}))
        << c.label;
  }

  // Another "Max...Stacks" property caps the per-stack amount, either sign.
  for (const int sign : {1, -1}) {
    // One stack of 40 exceeds the 25 of MaxBonusStacks and is cut to 25, and -40 is cut to -25:
    // the cap bounds the magnitude and keeps the sign. MaxStacks is 0 so that the limit on the
    // count plays no part.
    const auto capped = item_from(fmt::format(R"({{"properties":{{"BonusPerStack":{{"value":{},
        "provided_property_type":"MODIFIER_VALUE_TECH_POWER"}},"MaxBonusStacks":{{"value":25}},"MaxStacks":{{"value":0}}}}}})",
                                              40 * sign));
    EXPECT_EQ(value_in(accumulate({capped}).totals.flat, "ETechPower"), 25 * sign);
  }
}

TEST(ModifierAccumulate, HealthThresholdsGateTheirProperties) {
  const auto resist = item_from(R"({"properties":{"BulletResistBelowThreshold":{"value":20}}})");
  // A resist of 20 becomes the factor 1 - 20/100 = 0.8. The item names no HealthThreshold, so a
  // default applies, and the two runs show that it admits 0.4 and refuses 0.6.
  EXPECT_DOUBLE_EQ(value_in(accumulate({resist}, {}, {}, 0.4).totals.multiplier, "EBulletArmorDamageReduction"), 0.8);
  const Accumulated healthy = accumulate({resist}, {}, {}, 0.6);
  // A gated property leaves the seed at 1.0; the key does not disappear.
  EXPECT_EQ(value_in(healthy.totals.multiplier, "EBulletArmorDamageReduction"), 1.0);
  EXPECT_TRUE(healthy.tracker.empty());

  // HealthThreshold is a percentage while the run takes a fraction, so 40 is compared with 0.4.
  // Both properties carry the same usage flag; the one with BelowThreshold in its name applies at
  // 0.25, the other at 0.5, and neither run applies both.
  const auto thresholds = item_from(R"({"name":"Gate","properties":{"HealthThreshold":{"value":40},
      "Above":{"value":10,"usage_flags":["ConditionallyApplied"],"provided_property_type":"MODIFIER_VALUE_TECH_POWER"},
      "TechResistBelowThreshold":{"value":10,"usage_flags":["ConditionallyApplied"]}}})");
  const Accumulated half = accumulate({thresholds}, {}, {}, 0.5);
  EXPECT_EQ(value_in(half.totals.flat, "ETechPower"), 10);
  EXPECT_TRUE(entries_of(half.tracker, "ETechArmorDamageReduction").empty());
  const Accumulated quarter = accumulate({thresholds}, {}, {}, 0.25);
  EXPECT_FALSE(quarter.totals.flat.contains("ETechPower"));
  EXPECT_DOUBLE_EQ(value_in(quarter.totals.multiplier, "ETechArmorDamageReduction"), 0.9);
}

TEST(ModifierAccumulate, CombinesByTheStatsRules) {
  // One item sends its properties down each route: sum, percentage, product, barrier row and base
  // health row. Zero and ZeroScaled differ only in the scale function, which is what keeps a 0
  // alive. Unknown and Untyped reach no stat.
  const auto item = item_from(R"({"name":"Mix","properties":{
      "Cooldown":{"value":-20,"provided_property_type":"MODIFIER_VALUE_COOLDOWN_REDUCTION_PERCENTAGE"},
      "Duration":{"value":-20,"provided_property_type":"MODIFIER_VALUE_BONUS_ABILITY_DURATION_PERCENTAGE"},
      "PowerPercent":{"value":10,"provided_property_type":"MODIFIER_VALUE_TECH_POWER_PERCENT"},
      "Power":{"value":10,"provided_property_type":"MODIFIER_VALUE_TECH_POWER"},
      "Lifesteal":{"value":"12%","provided_property_type":"MODIFIER_VALUE_BULLET_LIFESTEAL"},
      "Barrier":{"value":100,"provided_property_type":"MODIFIER_VALUE_BARRIER_HEALTH"},
      "ScaledBarrier":{"value":0,"provided_property_type":"MODIFIER_VALUE_BULLET_SHIELD_HEALTH",
                       "scale_function":{"class_name":"scale_function_tech_damage","stat_scale":1}},
      "ZeroScaled":{"value":0,"provided_property_type":"MODIFIER_VALUE_HEALTH_MAX","scale_function":{}},
      "Zero":{"value":0,"provided_property_type":"MODIFIER_VALUE_STAMINA"},
      "BaseHealth":{"value":15,"provided_property_type":"MODIFIER_VALUE_BASE_HEALTH_PERCENT"},
      "Unknown":{"value":3,"provided_property_type":"MODIFIER_VALUE_NOT_A_STAT"},
      "Untyped":{"value":3}}})");
  const Accumulated run = accumulate({item});
  // The factor is 1 - value/100. Cooldown drops the sign first, so -20 gives 1 - 0.2 = 0.8, while
  // duration keeps it, so -20 gives 1 + 0.2 = 1.2.
  EXPECT_DOUBLE_EQ(value_in(run.totals.multiplier, "ETechCooldown"), 0.8);  // by magnitude
  EXPECT_DOUBLE_EQ(value_in(run.totals.multiplier, "ETechDuration"), 1.2);
  // The two tech power properties feed one stat but stay in separate maps, so the flat 10 and the
  // 10 percent are not added together.
  EXPECT_EQ(value_in(run.totals.percentage, "ETechPower"), 10);
  EXPECT_EQ(value_in(run.totals.flat, "ETechPower"), 10);
  EXPECT_EQ(value_in(run.totals.percentage, "EBulletLifesteal"), 12);
  EXPECT_EQ(value_in(run.totals.flat, "EMaxHealth"), 0);  // kept for its scale function, not recorded
  EXPECT_FALSE(run.totals.flat.contains("EStamina"));
  EXPECT_FALSE(run.totals.flat.contains("EBarrierHealth"));
  // The two keys are ETechPower and EMaxHealth, which also proves that the unknown and untyped
  // properties added nothing.
  EXPECT_EQ(run.totals.flat.size(), 2u);
  EXPECT_EQ(entries_of(run.tracker, "ETechPower"),
            multiset({{"Mix", 10, "flat", std::nullopt}, {"Mix", 10, "percentage", std::nullopt}}));
  // The tracker keeps the signed input, -20, although the product was built from its magnitude.
  EXPECT_EQ(entries_of(run.tracker, "ETechCooldown"),
            (std::vector<Entry>{{"Mix", -20, "multiplier_percentage_change", std::nullopt}}));
  EXPECT_TRUE(entries_of(run.tracker, "EMaxHealth").empty());
  EXPECT_TRUE(entries_of(run.tracker, "EBarrierHealth").empty());

  // Both the barrier and the bullet shield modifier feed EBarrierHealth. They are kept as separate
  // rows, outside the flat map and the tracker, and the row with value 0 survives because it
  // carries a scale function.
  ASSERT_EQ(run.totals.barrier_rows.size(), 2u);
  std::vector<std::pair<double, bool>> barriers;
  for (const BarrierRow& row : run.totals.barrier_rows) {
    EXPECT_EQ(row.stat_key, "EBarrierHealth");
    EXPECT_EQ(row.label, "Mix");
    barriers.emplace_back(row.value, row.scale_function.has_value());
  }
  // Sorting keeps the check independent of the order in which properties are visited. Pairs
  // compare by value first, so the 0 row comes before the 100 row.
  std::ranges::sort(barriers);
  EXPECT_EQ(barriers, (std::vector<std::pair<double, bool>>{{0, true}, {100, false}}));
  // Base health percent is likewise held as a labelled row.
  ASSERT_EQ(run.totals.base_health_percent.size(), 1u);
  EXPECT_EQ(run.totals.base_health_percent[0].value, 15);
  EXPECT_EQ(run.totals.base_health_percent[0].label, "Mix");
}

TEST(ModifierAccumulate, TheSmallOperations) {
  ModifierTracker tracker;
  // A value of 0 and an empty stat key are both ignored, and neither leaves an empty list behind
  // in the tracker.
  modifier_tracker_add(tracker, "EMaxHealth", "a", 0, kKindFlat);
  modifier_tracker_add(tracker, "", "a", 5, kKindFlat);
  EXPECT_TRUE(tracker.empty());
  // NaN does not equal 0, so it passes the zero check and is recorded. The trailing 3 ends up in
  // resolved_flat.
  modifier_tracker_add(tracker, "EMaxHealth", "a", std::nan(""), kKindFlat, 3);
  ASSERT_EQ(tracker.at("EMaxHealth").size(), 1u);
  EXPECT_EQ(tracker.at("EMaxHealth")[0].resolved_flat, 3);

  StatMap flat, product;
  const Json five = 5, text = "10%";
  // The amount is the value times the count, 5 * 2 = 10. A null value adds nothing and records
  // nothing.
  flat_contribution_add(flat, tracker, "ETechPower", "Boons (x2)", &five, 2);
  flat_contribution_add(flat, tracker, "ETechPower", "none", nullptr, 2);
  // The text reads as 10 and doubles to 20 before it becomes a factor, giving 0.8; the tracker
  // records the 20. A count of 0 makes the next amount 0, and then not even a neutral 1.0 is
  // stored for ETechCooldown.
  multiplier_contribution_add(product, tracker, "EMeleeResist", "r", &text, 2);
  multiplier_contribution_add(product, tracker, "ETechCooldown", "c", &five, 0);
  EXPECT_EQ(flat, (StatMap{{"ETechPower", 10}}));
  EXPECT_EQ(product, (StatMap{{"EMeleeResist", 0.8}}));
  EXPECT_EQ(entries_of(tracker, "EMeleeResist"),
            (std::vector<Entry>{{"r", 20, "multiplier_percentage_change", std::nullopt}}));

  // A missing hero and a hero without the level upgrade both give 0; otherwise the bonus is the
  // per-level figure times the count, 30 * 4 = 120.
  EXPECT_EQ(level_health_bonus(nullptr, 4), 0);
  EXPECT_EQ(level_health_bonus(hero_from("{}").get(), 4), 0);
  EXPECT_EQ(level_health_bonus(
                hero_from(R"({"standard_level_up_upgrades":{"MODIFIER_VALUE_BASE_HEALTH_FROM_LEVEL":30}})").get(), 4),
            120);

  // The label falls back from name to class name to the fixed word "Item".
  EXPECT_EQ(item_label(*item_from(R"({"name":"N","class_name":"c"})")), "N");
  EXPECT_EQ(item_label(*item_from(R"({"class_name":"c"})")), "c");
  EXPECT_EQ(item_label(*item_from("{}")), "Item");
}

}  // namespace
}  // namespace qm::buildlab::testing
