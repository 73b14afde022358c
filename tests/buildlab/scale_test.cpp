// Numbers of free values, scale terms, upgrade tiers, statue bonuses and the
// reply's stable orders.
#include "buildlab/engine/scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "buildlab/engine/json_number.h"
#include "engine_fixture.h"

namespace qm::buildlab::testing {
namespace {

TEST(JsonNumber, ReadsNumbersAndTheDigitsOfText) {
  // Text keeps only its digits, dots and minus signs, and what remains must parse as a whole:
  // "1e3" becomes 13, while "1.2.3", "--5" and "5-" give 0. Bytes outside ASCII are dropped, so
  // one case leaves just the 2; its literal is split because the hex escape would otherwise
  // swallow that digit. Overlong figures overflow to infinity or underflow to 0. Booleans, null,
  // arrays and objects give 0.
  struct Case {
    Json value;
    double number;
  } cases[] = {
      {"-30%", -30},
      {"+5", 5},
      {"12.5 m", 12.5},
      {"1e3", 13},
      {"1.2.3", 0},
      {"-", 0},
      {".", 0},
      {"", 0},
      {"-.5", -0.5},
      {"5.", 5},
      {"x7y", 7},
      {"--5", 0},
      {"5-", 0},
      {"\xEF\xBC\x91"
       "2",
       2},
      {true, 0},
      {false, 0},
      {nullptr, 0},
      {Json::array({1}), 0},
      {Json::object({{"a", 1}}), 0},
      {7, 7.0},
      {-7, -7.0},
      {7.25, 7.25},
      {std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0},
      {std::string(400, '9'), HUGE_VAL},
      {"-" + std::string(400, '9'), -HUGE_VAL},
      {"0." + std::string(400, '0') + "1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(json_number(c.value), c.number) << c.value.dump();
  // NaN needs a check of its own because it never equals itself, so it cannot sit in the table
  // above.
  EXPECT_TRUE(std::isnan(json_number(Json(std::nan("")))));
}

TEST(ScaleFunctionKind, ResolvesTheScalingStat) {
  const StatMap stats{{"ETechPower", 40}, {"EBulletDamage", 12}};
  // The term lists stat, value, factor and whether it is modeled. A factor that is 0 or missing
  // gives an empty term that still counts as modeled. Boon terms take their value from the boons
  // argument, not from the stats, and ELevelUpBoons_Count is reported as ELevelUpBoons. A named
  // stat wins over the class, yet the base weapon and nanotech classes stay unmodeled even when
  // their stat resolves.
  struct Case {
    std::string_view scale;  // a ScaleFn as JSON
    double boons;
    ScaleTerm term;
  } cases[] = {
      {R"({"class_name":"scale_function_tech_damage","stat_scale":0})", 0, {"", 0, 0, true}},
      {R"({"class_name":"anything","specific_stat_scale_type":"EBulletDamage"})", 0, {"", 0, 0, true}},
      {R"({"class_name":"scale_function_tech_damage","stat_scale":0.5})", 0, {"ETechPower", 40, 0.5, true}},
      {R"({"class_name":"scale_function_healing_spirit_scale","stat_scale":"2"})", 0, {"ETechPower", 40, 2, true}},
      {R"({"class_name":"scale_function_healing_boon_scale","stat_scale":3})", 4, {"ELevelUpBoons", 4, 3, true}},
      {R"({"class_name":"scale_function_other","stat_scale":1})", 4, {"", 0, 1, false}},
      {R"({"class_name":"scale_function_base_weapon_damage","specific_stat_scale_type":"EBulletDamage","stat_scale":1})",
       0,
       {"EBulletDamage", 12, 1, false}},
      {R"({"class_name":"scale_function_other","specific_stat_scale_type":"EBulletDamage","stat_scale":1})",
       0,
       {"EBulletDamage", 12, 1, true}},
      {R"({"specific_stat_scale_type":"ELevelUpBoons_Count","stat_scale":2})", 7, {"ELevelUpBoons", 7, 2, true}},
      {R"({"class_name":"scale_function_nanotech_rounds_damage","specific_stat_scale_type":"ELevelUpBoons","stat_scale":2})",
       7,
       {"ELevelUpBoons", 7, 2, false}},
      {R"({"specific_stat_scale_type":"ENotAStat","stat_scale":2})", 0, {"ENotAStat", 0, 2, false}},
  };
  for (const Case& c : cases) {
    // The scale function is read through a whole item so that it passes through the same parsing
    // as item data, including a factor given as text.
    auto item = item_from(fmt::format(R"({{"properties":{{"P":{{"scale_function":{}}}}}}})", c.scale));
    const ScaleTerm got = buildlab_scale_function_kind(*item->properties.at("P").scale_function, stats, c.boons);
    EXPECT_EQ(got.scale_stat, c.term.scale_stat) << c.scale;
    EXPECT_EQ(got.scale_stat_value, c.term.scale_stat_value) << c.scale;
    EXPECT_EQ(got.scale_factor, c.term.scale_factor) << c.scale;
    EXPECT_EQ(got.modeled, c.term.modeled) << c.scale;
  }
  // With no stats at all, a named stat is unknown; the class default still reads 0.
  ScaleFn tech{"scale_function_tech_damage", std::nullopt, 0.5, std::nullopt};
  EXPECT_TRUE(buildlab_scale_function_kind(tech, {}, 0).modeled);
  tech.specific_stat_scale_type = "ETechPower";
  EXPECT_FALSE(buildlab_scale_function_kind(tech, {}, 0).modeled);
  // A NaN factor is not 0: the term is resolved and carries it.
  tech.stat_scale = std::nan("");
  EXPECT_EQ(buildlab_scale_function_kind(tech, stats, 0).scale_stat, "ETechPower");
  EXPECT_TRUE(std::isnan(buildlab_scale_function_kind(tech, stats, 0).scale_factor));
}

TEST(StatScaleApply, AppliesTheBoughtTiersInOrder) {
  // The tiers mix plain additions, EMultiplyBase and EAddToScale, with some names that the ability
  // does not have. The fourth tier's 1000 is there to show up in Damage if it were ever applied.
  const auto ability = item_from(R"({"properties":{"Damage":{"value":100},"StompDamagePerMeterPrimary":{"value":"20"},
      "Radius":{"value":20},"Label":{"value":"n/a"}},
    "upgrades":[
      {"property_upgrades":[{"name":"Damage","bonus":10},{"name":"Radius","bonus":50,"upgrade_type":"EMultiplyBase"}]},
      {"property_upgrades":[{"name":"Damage","bonus":"+10"},{"name":"StompDamagePerMeterPrimary","bonus":50,"upgrade_type":"EMultiplyBase"}]},
      {"property_upgrades":[{"name":"Missing","bonus":0.2,"upgrade_type":"EAddToScale"},{"name":"Absent","bonus":5},
                            {"name":"Damage","bonus":0.1,"upgrade_type":"EAddToScale"}]},
      {"property_upgrades":[{"name":"Damage","bonus":1000}]}]})");
  // Level n applies the first n - 1 tiers, three at most, so level 9 equals level 4. At level 2
  // Damage is 100 + 10 = 110 and Radius is 20 + 50 = 70 despite its EMultiplyBase tag; at level 3
  // the stomp damage is 20 * 1.5 = 30. INT32_MIN checks that a level far below 1 applies no tier,
  // where a plain level - 1 would overflow.
  struct Case {
    std::int32_t level;
    double damage, stomp, radius;
    std::size_t scale_adds;
  } cases[] = {
      {INT32_MIN, 100, 20, 20, 0}, {-1, 100, 20, 20, 0}, {0, 100, 20, 20, 0}, {1, 100, 20, 20, 0},
      {2, 110, 20, 70, 0},         {3, 120, 30, 70, 0},  {4, 120, 30, 70, 2}, {9, 120, 30, 70, 2},
  };
  for (const Case& c : cases) {
    const AbilityTierValues tiers = buildlab_stat_scale_apply(*ability, c.level);
    // The count stays at the four declared properties on every level, because a bonus for an
    // unknown name creates no value. "Label" holds no digits and reads as 0.
    EXPECT_EQ(tiers.values.size(), 4u) << c.level;
    EXPECT_EQ(tiers.values.at("Damage"), c.damage) << c.level;
    EXPECT_EQ(tiers.values.at("StompDamagePerMeterPrimary"), c.stomp) << c.level;
    EXPECT_EQ(tiers.values.at("Radius"), c.radius) << c.level;
    EXPECT_EQ(tiers.values.at("Label"), 0) << c.level;
    EXPECT_EQ(tiers.scale_adds.size(), c.scale_adds) << c.level;
  }
  const AbilityTierValues top = buildlab_stat_scale_apply(*ability, 4);
  // Additions to scale are kept apart from the values, even for a property the ability lacks, so
  // Damage stays 120 while its scale gains 0.1.
  EXPECT_EQ(top.scale_adds.at("Missing"), 0.2);
  EXPECT_EQ(top.scale_adds.at("Damage"), 0.1);
  EXPECT_FALSE(top.values.contains("Missing"));

  // A multiplying tier sees what the additive ones before it raised.
  const auto stomp = item_from(R"({"properties":{"StompDamagePerMeterPrimary":{"value":20}},
    "upgrades":[{"property_upgrades":[{"name":"StompDamagePerMeterPrimary","bonus":20},
                                      {"name":"StompDamagePerMeterPrimary","bonus":50,"upgrade_type":"EMultiplyBase"}]}]})");
  // The additive tier gives 20 + 20 = 40, then 40 * 1.5 = 60. Multiplying the original base alone
  // would give 50.
  EXPECT_EQ(buildlab_stat_scale_apply(*stomp, 2).values.at("StompDamagePerMeterPrimary"), 60);
}

TEST(GoldenStatues, NamedBonusesOfTheStatsTheyFeed) {
  // Only a zero value and a name that feeds no stat are skipped. Negative and NaN values stay, so
  // five entries give three rows, in the order of the input.
  const std::vector<StatViewerEntry> viewer{{"MODIFIER_VALUE_TECH_POWER", 12},
                                            {"MODIFIER_VALUE_FIRE_RATE", 0},
                                            {"MODIFIER_VALUE_NOT_A_STAT", 5},
                                            {"MODIFIER_VALUE_DAMAGE_PERCENT", -3},
                                            {"MODIFIER_VALUE_HEALTH_MAX", std::nan("")}};
  std::vector<StatBonusEntry> rows;
  for (StatBonusEntry entry : golden_statue_rows(viewer)) rows.push_back(std::move(entry));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].stat_key, "ETechPower");
  EXPECT_EQ(rows[0].label, "Golden Statues");
  EXPECT_EQ(rows[0].value, 12);
  EXPECT_EQ(rows[1].stat_key, "EBaseWeaponDamageIncrease");
  EXPECT_EQ(rows[1].value, -3);
  EXPECT_EQ(rows[2].stat_key, "EMaxHealth");
  EXPECT_TRUE(std::isnan(rows[2].value));
}

// Holds the fields that the row sorts read, plus a tag. The tag takes no part in the ordering, so
// it shows which of two equal rows came first.
struct KindRow {
  std::string key;
  bool utility = false;
  bool conditional = false;
  int tag = 0;
};

// As above, the tag tells apart entries that share a slot.
struct SlotEntry {
  std::int32_t slot = 0;
  int tag = 0;
};

TEST(ReplyOrders, AreStableSortsByBytes) {
  // Plain rows come first, then conditional ones, then utility ones, with the key deciding inside
  // each group. Tag 5 is both conditional and utility and still goes last. The two "c" rows keep
  // their input order, 3 before 6.
  std::vector<KindRow> rows{{"b", true, false, 1},   {"a", false, true, 2}, {"c", false, false, 3},
                            {"a2", false, false, 4}, {"z", true, true, 5},  {"c", false, false, 6}};
  output_rows_sort_by_kind(rows);
  std::vector<int> order;
  for (const auto& row : rows) order.push_back(row.tag);
  EXPECT_EQ(order, (std::vector<int>{4, 3, 6, 2, 1, 5}));

  // Keys compare as unsigned bytes: "Z" sorts before the lowercase letters, a prefix before the
  // longer key, and the bytes above ASCII last. A signed comparison would put those first.
  std::vector<KindRow> keyed{{"b", false, false, 1},        {"abc", false, false, 2}, {"ab", false, false, 3},
                             {"\xC3\xA9", false, false, 4}, {"Z", false, false, 5},   {"ab", false, false, 6}};
  output_rows_sort_by_key(keyed);
  order.clear();
  for (const auto& row : keyed) order.push_back(row.tag);
  EXPECT_EQ(order, (std::vector<int>{5, 3, 6, 2, 1, 4}));

  // Slots sort as signed numbers, negatives first. INT32_MIN guards against comparing by
  // subtraction, which would overflow. The two entries in slot 3 keep their order, 1 before 4.
  std::vector<SlotEntry> abilities{{3, 1}, {-1, 2}, {1, 3}, {3, 4}, {INT32_MIN, 5}};
  ability_entries_sort_by_slot(abilities);
  order.clear();
  for (const auto& entry : abilities) order.push_back(entry.tag);
  EXPECT_EQ(order, (std::vector<int>{5, 2, 3, 1, 4}));
}

}  // namespace
}  // namespace qm::buildlab::testing
