// The stat table: its rows and counts, the two lookups, and the rules that
// decide how a contribution combines.
#include "buildlab/engine/stat_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qm::buildlab {
namespace {

TEST(StatTable, HoldsItsRowsAndModifierNames) {
  // The size and the three positions below pin the table's layout, so adding or moving a row means
  // updating them and the list of multiplicative positions further down.
  ASSERT_EQ(STAT_TABLE.size(), 58u);
  EXPECT_EQ(STAT_TABLE.front().key, "EMaxHealth");
  EXPECT_EQ(STAT_TABLE[20].key, "EFireRate");
  EXPECT_EQ(STAT_TABLE.back().key, "EAirControl");
  std::size_t entries = 0;
  std::set<std::string_view> distinct;
  for (const StatRow& row : STAT_TABLE) {
    entries += row.modifiers.size();
    distinct.insert(row.modifiers.begin(), row.modifiers.end());
    // Comparing addresses shows that the lookup returns the row inside the table and not a copy.
    // It also catches a repeated key, since one lookup cannot return both rows.
    EXPECT_EQ(stat_row_get(row.key), &row) << row.key;
  }
  // There are two more entries than distinct names, so some names are listed more than once; the
  // loop below settles which row such a name feeds.
  EXPECT_EQ(entries, 69u);
  EXPECT_EQ(distinct.size(), 67u);

  // Every name feeds the first row that lists it; two rows lose theirs.
  for (std::string_view name : distinct) {
    const auto first = std::find_if(STAT_TABLE.begin(), STAT_TABLE.end(), [&](const StatRow& row) {
      return std::find(row.modifiers.begin(), row.modifiers.end(), name) != row.modifiers.end();
    });
    EXPECT_EQ(stat_key_for_modifier(name), first->key) << name;
    EXPECT_NE(stat_key_for_modifier(name), "EWeaponPower");
    EXPECT_NE(stat_key_for_modifier(name), "EWeaponPowerScale");
  }
}

TEST(StatTable, LookupsAreExact) {
  // Several modifiers may feed one stat, as weapon power and damage percent do. Nothing is trimmed
  // or case-folded, so a trailing space or lowercase letters find no stat.
  struct Case {
    std::string_view modifier;
    std::optional<std::string_view> stat;
  } cases[] = {
      {"MODIFIER_VALUE_WEAPON_POWER", "EBaseWeaponDamageIncrease"},
      {"MODIFIER_VALUE_DAMAGE_PERCENT", "EBaseWeaponDamageIncrease"},
      {"MODIFIER_VALUE_TECH_POWER_PERCENT", "ETechPower"},
      {"MODIFIER_VALUE_BASE_HEALTH_FROM_LEVEL", "EMaxHealth"},
      {"modifier_value_health_max", std::nullopt},
      {"MODIFIER_VALUE_HEALTH_MAX ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stat_key_for_modifier(c.modifier), c.stat) << c.modifier;
  EXPECT_EQ(stat_row_get("emaxhealth"), nullptr);
  EXPECT_EQ(stat_row_get(""), nullptr);
  ASSERT_NE(stat_row_get("EWeaponDPS"), nullptr);  // fed by no modifier, still a row
  EXPECT_TRUE(stat_row_get("EReloadTime")->modifiers.empty());
  EXPECT_EQ(stat_row_get("EReloadTime")->unit, "s");
}

TEST(StatTable, ClassifiesHowContributionsCombine) {
  std::vector<int> multiplicative;
  // The positions count from 1, so 3 stands for STAT_TABLE[2]. EFireRate, at index 20, would be 21
  // and is rightly absent. The accumulation seeds a factor for each of these fourteen stats.
  for (std::size_t i = 0; i < STAT_TABLE.size(); ++i)
    if (stat_is_multiplicative(STAT_TABLE[i].key)) multiplicative.push_back(static_cast<int>(i) + 1);
  EXPECT_EQ(multiplicative, (std::vector<int>{3, 5, 6, 7, 8, 9, 25, 32, 33, 34, 35, 38, 47, 57}));

  enum Combine { Product, Percentage, Flat };
  struct Case {
    std::string_view key;
    Combine combine;
  } cases[] = {
      {"ESlowResistance", Product},              // flagged and a resist
      {"EBulletArmorDamageReduction", Product},  // a resist only
      {"ETechCooldown", Product},
      {"EFireRate", Flat},  // "%", but a percent-increase stat
      {"EBaseWeaponDamageIncrease", Flat},
      {"EBulletLifesteal", Percentage},
      {"ECritDamageBonusScale", Percentage},
      {"EMaxMoveSpeed", Flat},  // "m/s"
      {"EMaxHealth", Flat},
      {"ENoSuchStat", Flat},
  };
  for (const Case& c : cases) {
    // The order of the questions matters: a multiplicative stat is a product whatever its unit,
    // the percentage rule is asked only after that, and the rest is flat. An unknown key fails
    // both and is flat too.
    const Combine got = stat_is_multiplicative(c.key) ? Product : stat_is_percentage_bonus(c.key) ? Percentage : Flat;
    EXPECT_EQ(got, c.combine) << c.key;
  }
  // The row's flag is only one way to be multiplicative. The bullet resist has the flag off and
  // still combines as a product, because being a resist is enough, so callers should ask
  // stat_is_multiplicative and not read the flag.
  EXPECT_TRUE(stat_row_get("ESlowResistance")->multiplicative);
  EXPECT_FALSE(stat_row_get("EBulletArmorDamageReduction")->multiplicative);
  EXPECT_TRUE(is_resist_stat("EMeleeResist"));
  EXPECT_FALSE(is_resist_stat("emeleeresist"));
  // Stats in this group have the sign of their contribution dropped before the factor is formed,
  // so a stat moved in or out of it changes how negative values combine.
  EXPECT_TRUE(is_reduction_magnitude_stat("EReloadSpeed"));
  EXPECT_FALSE(is_reduction_magnitude_stat("ETechDuration"));
}

}  // namespace
}  // namespace qm::buildlab
