// The stat sheet, step by step, from the numbers of its own examples.
#include "buildlab/engine/weapon_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace qm::buildlab::testing {
namespace {

// A missing key gives NaN, which equals nothing, so an absent stat fails a comparison even with 0.
// Returning 0 would hide it.
double stat(const HeroStatSheet& sheet, std::string_view key) {
  const auto found = sheet.stats.find(key);
  return found == sheet.stats.end() ? std::nan("") : found->second;
}

// An item giving one modifier value.
std::shared_ptr<const Item> giving(std::string_view modifier, double value, std::string_view name = "Item") {
  // The single property feeds one modifier, and the item's name is what the tracker shows as the
  // source of the entry. Doubled braces are literal ones to fmt.
  return item_from(fmt::format(R"({{"name":"{}","properties":{{"P":{{"value":{},"provided_property_type":"{}"}}}}}})",
                               name, value, modifier));
}

// The default weapon text parses to a JSON null, that is, a hero without weapon figures.
HeroStatInput with_hero(std::string_view hero_json, std::string_view weapon_json = "null") {
  HeroStatInput input;
  input.hero = hero_from(hero_json);
  input.weapon_info = Json::parse(weapon_json);
  return input;
}

TEST(WeaponStats, AnEmptyInputHoldsTheSeededTable) {
  HeroStatInput input;
  // Boons without a hero have nothing to grow, so the tracker stays empty, yet the count itself
  // still reaches the sheet.
  input.boons = 3;
  const HeroStatSheet sheet = buildlab_weapon_stats(input);
  // Counts all keys of the sheet, so adding or removing a seeded stat means changing this number.
  EXPECT_EQ(sheet.stats.size(), 59u);
  EXPECT_TRUE(sheet.tracker.empty());
  for (const StatRow& row : STAT_TABLE) {
    // A resist left at its seed starts from none.
    const double expected = row.key == "ESlowResistance" ? 0 : stat_seed(row);
    EXPECT_EQ(stat(sheet, row.key), expected) << row.key;
  }
  // The derived figures are present as 0 even without a weapon; an absent key would read as NaN
  // and fail.
  EXPECT_EQ(stat(sheet, "EWeaponDPS"), 0);
  EXPECT_EQ(stat(sheet, "EDmgPerMag"), 0);
  EXPECT_EQ(stat(sheet, "ELevelUpBoons_Count"), 3);
}

TEST(WeaponStats, WeaponFiguresFromTheHerosWeapon) {
  // With several bullets the damage is that of one bullet, 9. With one bullet, or no count given,
  // damage_per_shot wins and gives 36. Without a usable bullet_damage, damage_per_shot is taken
  // whole and not divided by the 4 bullets. A null counts as missing, and a number written as a
  // string is read as a number.
  struct DamageCase {
    std::string_view weapon;
    double damage;
  } damage_cases[] = {
      {R"({"bullets":4,"bullet_damage":9,"damage_per_shot":36})", 9},
      {R"({"bullets":1,"bullet_damage":9,"damage_per_shot":36})", 36},
      {R"({"bullet_damage":9,"damage_per_shot":36})", 36},
      {R"({"bullet_damage":9})", 9},
      {R"({"bullets":4,"damage_per_shot":36})", 36},
      {R"({"bullets":4,"bullet_damage":null,"damage_per_shot":"36"})", 36},
  };
  for (const auto& c : damage_cases) {
    const HeroStatSheet sheet = buildlab_weapon_stats(with_hero("{}", c.weapon));
    EXPECT_EQ(stat(sheet, "EBulletDamage"), c.damage) << c.weapon;
    // The weapon's damage is recorded as the base, in exactly one entry, so later bonuses have
    // something to build on.
    EXPECT_EQ(entries_of(sheet.tracker, "EBulletDamage"),
              (std::vector<Entry>{{"Weapon", c.damage, "base", std::nullopt}}));
  }

  // A burst of 3 takes 0.5 + 3 × 0.1 = 0.8 seconds, so 3 / 0.8 = 3.75 rounds a second. A burst
  // count of 0 is taken as 1, giving 1 / 0.6. A cycle time of 0 gives 0 instead of a division by
  // zero, and a given shots_per_second overrides the cycle time.
  struct RateCase {
    std::string_view weapon;
    double rounds;
  } rate_cases[] = {
      {R"({"cycle_time":0.5,"burst_shot_count":3,"intra_burst_cycle_time":0.1})", 3.75},
      {R"({"cycle_time":0.5,"burst_shot_count":0,"intra_burst_cycle_time":0.1})", 1 / 0.6},
      {R"({"cycle_time":0.25})", 4},
      {R"({"cycle_time":0})", 0},
      {R"({"shots_per_second":7,"cycle_time":0.5})", 7},
  };
  for (const auto& c : rate_cases) {
    const HeroStatSheet sheet = buildlab_weapon_stats(with_hero("{}", c.weapon));
    EXPECT_DOUBLE_EQ(stat(sheet, "ERoundsPerSecond"), c.rounds) << c.weapon;
    // The rate taken from the weapon leaves no trace in the tracker, unlike its bullet damage.
    EXPECT_TRUE(entries_of(sheet.tracker, "ERoundsPerSecond").empty());
  }

  const HeroStatSheet speed = buildlab_weapon_stats(with_hero("{}", R"({"bullet_speed":19678,"clip_size":30})"));
  // The weapon's 19678 is divided by about 39.36 to give the sheet's figure, so the check allows a
  // small tolerance.
  EXPECT_NEAR(stat(speed, "EBulletSpeed"), 500.0, 0.01);
  EXPECT_EQ(stat(speed, "EClipSize"), 30);
  // Without a hero, or with figures that are no object, the weapon is not read.
  HeroStatInput no_hero;
  no_hero.weapon_info = Json::parse(R"({"clip_size":30})");
  EXPECT_EQ(stat(buildlab_weapon_stats(no_hero), "EClipSize"), 0);
  EXPECT_EQ(stat(buildlab_weapon_stats(with_hero("{}", "[30]")), "EClipSize"), 0);
}

TEST(WeaponStats, BoonsGrowTheHeroPerBoon) {
  HeroStatInput input = with_hero(R"({"standard_level_up_upgrades":{"MODIFIER_VALUE_BASE_BULLET_DAMAGE_FROM_LEVEL":0.5,
      "MODIFIER_VALUE_TECH_ARMOR_DAMAGE_RESIST":"5","MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST":2}})");
  input.boons = 10;
  HeroStatSheet sheet = buildlab_weapon_stats(input);
  // Ten boons of 0.5 each make one flat entry of 5, not ten entries.
  EXPECT_EQ(entries_of(sheet.tracker, "EBulletDamage"), (std::vector<Entry>{{"Boons (x10)", 5, "flat", std::nullopt}}));
  EXPECT_EQ(stat(sheet, "EBulletDamage"), 5);
  // The 5 is written as a string in the hero's data and still counts: 10 × 5 = 50 % resist. The
  // bullet resist below is 10 × 2 = 20.
  EXPECT_DOUBLE_EQ(stat(sheet, "ETechArmorDamageReduction"), 50);  // (1 − 0.5) × 100
  EXPECT_DOUBLE_EQ(stat(sheet, "EBulletArmorDamageReduction"), 20);

  // Only the label is cut to whole boons. The value uses the full count, 0.5 × 2.9 = 1.45, where
  // two boons would give 1.
  input.boons = 2.9;
  sheet = buildlab_weapon_stats(input);
  EXPECT_EQ(entries_of(sheet.tracker, "EBulletDamage"),
            (std::vector<Entry>{{"Boons (x2)", 1.45, "flat", std::nullopt}}));
  input.boons = 0;
  EXPECT_TRUE(buildlab_weapon_stats(input).tracker.empty());
}

TEST(WeaponStats, ShopBonusesCountTheTierReached) {
  HeroStatInput input = with_hero("{}");
  // Each tier is a pair of the gold needed and the bonus it gives, in rising order of gold.
  input.cost_bonuses = CostBonuses{.weapon = {{800, 6}, {2000, 10}, {4800, 14}}, .vitality = {}, .spirit = {{0, 4}}};
  input.gold_spent = {.weapon = 2500, .vitality = 0, .spirit = 100};
  HeroStatSheet sheet = buildlab_weapon_stats(input);
  // 2500 gold reaches the tiers at 800 and 2000 but not 4800. Only the highest tier reached
  // counts, so the bonus is 10 and not 6 + 10.
  EXPECT_EQ(entries_of(sheet.tracker, "EBaseWeaponDamageIncrease"),
            (std::vector<Entry>{{"Shop Bonus", 10, "percentage", std::nullopt}}));
  EXPECT_EQ(stat(sheet, "EBaseWeaponDamageIncrease"), 10);
  // A tier at 0 gold is reached by any spending here: 100 gold gives the bonus of 4, as a flat
  // amount and not a percentage.
  EXPECT_EQ(entries_of(sheet.tracker, "ETechPower"), (std::vector<Entry>{{"Shop Bonus", 4, "flat", std::nullopt}}));
  input.gold_spent.weapon = 700;
  // 700 gold is short of the first tier at 800, and the tracker then gets no entry at all rather
  // than one of zero.
  EXPECT_TRUE(entries_of(buildlab_weapon_stats(input).tracker, "EBaseWeaponDamageIncrease").empty());

  // Vitality: a share of the starting health and what the boons add.
  HeroStatInput vitality = with_hero(R"({"starting_stats":{"health":{"value":550,"display_stat_name":"EMaxHealth"}},
      "standard_level_up_upgrades":{"MODIFIER_VALUE_BASE_HEALTH_FROM_LEVEL":30}})");
  vitality.boons = 4;
  vitality.cost_bonuses = CostBonuses{.weapon = {}, .vitality = {{500, 8}}, .spirit = {}};
  vitality.gold_spent.vitality = 600;
  sheet = buildlab_weapon_stats(vitality);
  // The bonus is 8 % of 550 + 4 × 30 = 670, which is 53.6. The tracker shows it rounded to 54,
  // while the stat below keeps the fraction and comes to 723.6.
  EXPECT_EQ(entries_of(sheet.tracker, "EMaxHealth"), multiset({{"Base", 550, "base", std::nullopt},
                                                               {"Boons (x4)", 120, "flat", std::nullopt},
                                                               {"Shop Bonus", 8, "percentage", 54}}));
  EXPECT_DOUBLE_EQ(stat(sheet, "EMaxHealth"), 550 + 120 + 53.6);
}

TEST(WeaponStats, ItemsAndBonusesResolveToFigures) {
  HeroStatInput input;
  // Two resists of 20 combine by what they let through, 0.8 × 0.8 = 0.64, so the sheet shows 36
  // and not 40.
  input.items = {giving("MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", 20, "Plating"),
                 giving("MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", 20, "Plating II"),
                 giving("MODIFIER_VALUE_BASE_HEALTH_PERCENT", 10, "Vigour")};
  input.ability_items = {giving("MODIFIER_VALUE_TECH_POWER", 7, "Ability")};
  // A bonus can name an unknown stat or be worth 0. The first must not add a key to the sheet, and
  // the second must leave no entry in the tracker.
  input.stat_bonuses = {{"ETechCooldown", "Golden Statues", -20},
                        {"ETechDuration", "Golden Statues", -20},
                        {"EBulletLifesteal", "Golden Statues", 25},
                        {"ENotAStat", "Golden Statues", 5},
                        {"EMaxHealth", "Pickup", 0}};
  const HeroStatSheet sheet = buildlab_weapon_stats(input);
  EXPECT_DOUBLE_EQ(stat(sheet, "EBulletArmorDamageReduction"), 36);
  // The same -20 acts in opposite directions before the result: the cooldown drops straight to
  // 0.8, while the duration first becomes 1.2 and is then mirrored around 1.
  EXPECT_DOUBLE_EQ(stat(sheet, "ETechCooldown"), 0.8);
  EXPECT_DOUBLE_EQ(stat(sheet, "ETechDuration"), 0.8);  // 2 − 1.2
  EXPECT_EQ(stat(sheet, "EBulletLifesteal"), 0);        // a percentage of nothing
  EXPECT_EQ(entries_of(sheet.tracker, "EBulletLifesteal"),
            (std::vector<Entry>{{"Golden Statues", 25, "percentage", std::nullopt}}));
  EXPECT_EQ(stat(sheet, "ETechPower"), 7);
  EXPECT_EQ(stat(sheet, "EMaxHealth"), 0);  // 10 % of no health
  // The Pickup worth 0 is absent. Vigour stays listed although it adds nothing, with the 0 it came
  // to as its last member.
  EXPECT_EQ(entries_of(sheet.tracker, "EMaxHealth"), (std::vector<Entry>{{"Vigour", 10, "percentage", 0}}));
  EXPECT_FALSE(sheet.stats.contains("ENotAStat"));
}

TEST(WeaponStats, SlowResistanceStartsFromNone) {
  HeroStatInput input;
  EXPECT_EQ(stat(buildlab_weapon_stats(input), "ESlowResistance"), 0);
  input.items = {giving("MODIFIER_VALUE_MOVEMENT_SLOW_RESISTANCE", 30)};
  EXPECT_DOUBLE_EQ(stat(buildlab_weapon_stats(input), "ESlowResistance"), 30);
  // A starting value is kept as the base.
  HeroStatInput started = with_hero(R"({"starting_stats":{"s":{"value":10,"display_stat_name":"ESlowResistance"}}})");
  started.items = input.items;
  // Resistance adds to a real starting value, 10 + 30 = 40. Combining the two as the other resists
  // do would give 37.
  EXPECT_DOUBLE_EQ(stat(buildlab_weapon_stats(started), "ESlowResistance"), 40);
  // A starting value of none is no base either.
  started.hero = hero_from(R"({"starting_stats":{"s":{"value":0,"display_stat_name":"ESlowResistance"}}})");
  EXPECT_DOUBLE_EQ(stat(buildlab_weapon_stats(started), "ESlowResistance"), 30);
}

TEST(WeaponStats, MoveSpeedBonusesDiminishTogether) {
  HeroStatInput input = with_hero(R"({"starting_stats":{"speed":{"value":7,"display_stat_name":"EMaxMoveSpeed"}}})");
  input.items = {giving("MODIFIER_VALUE_MOVEMENT_SPEED_MAX", 2, "Boots"),
                 giving("MODIFIER_VALUE_MOVEMENT_SPEED_MAX", 3, "Cloak")};
  HeroStatSheet sheet = buildlab_weapon_stats(input);
  // The bonuses are worth 2 + 3 = 5 on paper but 4.5 together, so the speed is 7 + 4.5.
  EXPECT_DOUBLE_EQ(stat(sheet, "EMaxMoveSpeed"), 11.5);
  // The loss is an entry of its own, so the entries still add up to the stat: 7 + 2 + 3 - 0.5 =
  // 11.5.
  EXPECT_EQ(entries_of(sheet.tracker, "EMaxMoveSpeed"),
            multiset({{"Base", 7, "base", std::nullopt},
                      {"Boots", 2, "flat", std::nullopt},
                      {"Cloak", 3, "flat", std::nullopt},
                      {"Diminishing Returns", -0.5, "diminishing", std::nullopt}}));
  input.items.pop_back();
  sheet = buildlab_weapon_stats(input);
  // A lone bonus counts in full, 7 + 2 = 9, and the tracker then has only the base and the boots,
  // without a row for diminishing returns.
  EXPECT_EQ(stat(sheet, "EMaxMoveSpeed"), 9);
  EXPECT_EQ(entries_of(sheet.tracker, "EMaxMoveSpeed").size(), 2u);
}

TEST(WeaponStats, FireRateDpsClipMeleeAndBarrier) {
  // Fire rate, capped at 50 rounds a second.
  HeroStatInput fast = with_hero("{}", R"({"shots_per_second":12,"bullet_damage":10,"clip_size":30})");
  fast.items = {giving("MODIFIER_VALUE_FIRE_RATE", 400), giving("MODIFIER_VALUE_AMMO_CLIP_SIZE_PERCENT", 25)};
  HeroStatSheet sheet = buildlab_weapon_stats(fast);
  // 12 rounds raised by 400 % would be 60, so the cap is what gives 50 here.
  EXPECT_EQ(stat(sheet, "ERoundsPerSecond"), 50);
  EXPECT_EQ(stat(sheet, "EClipSize"), 38);  // 37.5 away from zero
  // Computed from the capped rate, 10 × 50; the uncapped one would give 600. The damage per
  // magazine likewise uses the rounded clip, 10 × 38 = 380.
  EXPECT_EQ(stat(sheet, "EWeaponDPS"), 500);
  EXPECT_EQ(stat(sheet, "EDmgPerMag"), 380);

  // Pellets: one per shot for one hero, the weapon's count for the others.
  const std::string_view shotgun = R"({"bullets":6,"bullet_damage":10,"shots_per_second":2,"clip_size":10})";
  // Same weapon, different hero id. For 64 the six bullets count as one: 10 × 2 = 20 a second and
  // 10 × 10 = 100 a magazine. The hero with id 12 below gets six times both.
  sheet = buildlab_weapon_stats(with_hero(R"({"id":64})", shotgun));
  EXPECT_EQ(stat(sheet, "EWeaponDPS"), 20);
  EXPECT_EQ(stat(sheet, "EDmgPerMag"), 100);
  sheet = buildlab_weapon_stats(with_hero(R"({"id":12})", shotgun));
  EXPECT_EQ(stat(sheet, "EWeaponDPS"), 120);
  EXPECT_EQ(stat(sheet, "EDmgPerMag"), 600);
  EXPECT_EQ(stat(buildlab_weapon_stats(with_hero("{}", R"({"clip_size":0,"bullet_damage":5})")), "EClipSize"), 0);

  // Melee: the base grows with half the weapon increase plus its own percent.
  HeroStatInput melee = with_hero(R"({"starting_stats":{"m":{"value":50,"display_stat_name":"ELightMeleeDamage"},
      "h":{"value":100,"display_stat_name":"EHeavyMeleeDamage"}}})");
  melee.items = {giving("MODIFIER_VALUE_BASEATTACK_DAMAGE_PERCENT", 20),
                 giving("MODIFIER_VALUE_MELEE_DAMAGE_INCREASE", 10),
                 giving("MODIFIER_VALUE_HEAVY_MELEE_DAMAGE_PERCENT", 50)};
  sheet = buildlab_weapon_stats(melee);
  // Half of the 20 % weapon increase plus 10 % melee is 20 %, so 50 becomes 60.
  EXPECT_DOUBLE_EQ(stat(sheet, "ELightMeleeDamage"), 60);
  // The heavy bonus multiplies the grown base instead of joining its percentages: 100 × 1.2 = 120,
  // then × 1.5 = 180. Adding the percentages would give 170.
  EXPECT_DOUBLE_EQ(stat(sheet, "EHeavyMeleeDamage"), 180);

  // Barrier rows round to whole points; a row that rounds to none is dropped.
  HeroStatInput barrier;
  // The item that gives tech power comes last, yet the scaled barrier before it uses all 41
  // points, so the order of the items must not matter to scaling.
  barrier.items = {
      giving("MODIFIER_VALUE_BARRIER_HEALTH", 99.5, "Shield"), giving("MODIFIER_VALUE_BARRIER_HEALTH", 0.4, "Tiny"),
      item_from(
          R"({"name":"Scaled","properties":{"B":{"value":10,"provided_property_type":"MODIFIER_VALUE_BARRIER_HEALTH",
                       "scale_function":{"class_name":"scale_function_tech_damage","stat_scale":0.5}}}})"),
      giving("MODIFIER_VALUE_TECH_POWER", 41)};
  sheet = buildlab_weapon_stats(barrier);
  // Rows are rounded before they are summed. Rounding only the total of 99.5 + 0.4 + 30.5 would
  // give 130 instead of 131.
  EXPECT_EQ(stat(sheet, "EBarrierHealth"), 100 + 31);  // 10 + 41 × 0.5 = 30.5 → 31
  EXPECT_EQ(entries_of(sheet.tracker, "EBarrierHealth"),
            multiset({{"Shield", 100, "flat", std::nullopt}, {"Scaled", 31, "flat", std::nullopt}}));
}

TEST(WeaponStats, DashSpeedFromDistanceAndDuration) {
  const HeroStatSheet sheet = buildlab_weapon_stats(with_hero(R"({"starting_stats":{
      "d":{"value":0.5,"display_stat_name":"EGroundDashDuration"},"m":{"value":5,"display_stat_name":"EGroundDashDistanceInMeters"}}})"));
  // 5 metres in 0.5 seconds. Without these two figures the key is left out of the sheet, as the
  // next check shows, rather than set to 0.
  EXPECT_EQ(stat(sheet, "EDashSpeedInMeters"), 10);
  EXPECT_FALSE(buildlab_weapon_stats(with_hero("{}")).stats.contains("EDashSpeedInMeters"));
}

}  // namespace
}  // namespace qm::buildlab::testing
