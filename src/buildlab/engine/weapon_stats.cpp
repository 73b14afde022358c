/*
 * Computes a hero's full stat sheet together with a record of what contributed to it. Every table
 * stat is seeded, then overwritten by the hero's starting stats and the weapon's figures; items,
 * abilities, boons, shop tiers and extra bonuses are gathered as flat, percentage and multiplier
 * totals beside the sheet. One resolving step folds those into the sheet, and the derived figures
 * follow. The order matters: gathering reads unresolved base values, while the later steps read
 * what earlier ones have written. All steps share the Sheet passed by reference.
 */
#include "buildlab/engine/weapon_stats.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "buildlab/engine/json_number.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kBase = "Base";
constexpr std::string_view kWeapon = "Weapon";
constexpr std::string_view kShopBonus = "Shop Bonus";
constexpr std::string_view kKindBase = "base";
constexpr std::string_view kKindDiminishing = "diminishing";

// The one hero whose weapon counts a single pellet per shot.
constexpr std::int64_t kSinglePelletHero = 64;

double get(const StatMap& totals, std::string_view key) {
  const auto found = totals.find(key);
  return found == totals.end() ? 0.0 : found->second;
}

// Unlike get, tells a stat that is absent from one that is 0.
const double* find(const StatMap& totals, std::string_view key) {
  const auto found = totals.find(key);
  return found == totals.end() ? nullptr : &found->second;
}

// The initial value counts only for a key not yet present. Products must pass 1, since a factor
// multiplied into a fresh 0 would stay 0.
double& at(StatMap& totals, std::string_view key, double initial = 0) {
  return totals.try_emplace(std::string(key), initial).first->second;
}

void set(StatMap& totals, std::string_view key, double value) { at(totals, key) = value; }

// One computation's working state.
struct Sheet {
  StatMap totals;
  ModifierTracker tracker;
  // Stats a starting stat set: the others still hold their seed.
  std::unordered_set<std::string> started;
};

// Puts every table stat on the sheet, so the result lists them all even without a hero.
void seed(Sheet& sheet) {
  for (const StatRow& row : STAT_TABLE) set(sheet.totals, row.key, stat_seed(row));
}

void starting_stats(Sheet& sheet, const Hero& hero) {
  for (const auto& [name, stat] : hero.starting_stats) {
    // Without a display name there is no stat key to file the value under.
    if (!stat.display_stat_name) continue;
    const std::string& key = *stat.display_stat_name;
    const double value = json_number(stat.value);
    set(sheet.totals, key, value);
    // Remembered because a starting value of 1 would otherwise look the same as the seed of a
    // flagged resist when resists are resolved.
    sheet.started.insert(key);
    modifier_tracker_add(sheet.tracker, key, kBase, value, kKindBase);
  }
}

// A member of the weapon's figures that counts: present and not null.
const Json* weapon_member(const Json& weapon, std::string_view key) {
  const Json* member = json_member(weapon, key);
  return member && !member->is_null() ? member : nullptr;
}

void weapon_figures(Sheet& sheet, const Json& weapon) {
  // Overwrites what the hero's starting stats gave for the same stat; the weapon's figure does not
  // add to it.
  auto record = [&](std::string_view stat, const Json& member) {
    const double value = json_number(member);
    set(sheet.totals, stat, value);
    modifier_tracker_add(sheet.tracker, stat, kWeapon, value, kKindBase);
  };
  const Json* bullets = weapon_member(weapon, "bullets");
  const Json* bullet_damage = weapon_member(weapon, "bullet_damage");
  const Json* per_shot = weapon_member(weapon, "damage_per_shot");
  // A shot of several pellets names the damage of one pellet.
  const bool pellets = bullets && json_number(*bullets) > 1;
  // With 8 bullets, a bullet_damage of 5 and a damage_per_shot of 40 this picks 5, as the DPS step
  // multiplies by the pellets later; picking 40 would count them twice. Either member stands in
  // when the preferred one is missing.
  const Json* damage = pellets ? (bullet_damage ? bullet_damage : per_shot) : (per_shot ? per_shot : bullet_damage);
  if (damage) record("EBulletDamage", *damage);

  constexpr std::pair<std::string_view, std::string_view> kRecorded[] = {
      {"clip_size", "EClipSize"},
      {"reload_duration", "EReloadTime"},
      {"bullets", "EWeaponBullets"},
      {"burst_shot_count", "EWeaponBurstShotCount"},
      {"intra_burst_cycle_time", "EWeaponIntraBurstCycleTime"},
  };
  for (const auto& [member_key, stat] : kRecorded)
    if (const Json* member = weapon_member(weapon, member_key)) record(stat, *member);

  if (const Json* shots = weapon_member(weapon, "shots_per_second")) {
    set(sheet.totals, "ERoundsPerSecond", json_number(*shots));
  } else if (const Json* cycle = weapon_member(weapon, "cycle_time")) {
    // A burst of 3 with cycle_time 0.5 and an intra-burst time of 0.1 takes 0.5 + 0.1 × 3 = 0.8 s,
    // which is 3.75 rounds per second. A burst count of 0 is read as 1, and a total time that is
    // not positive gives 0, so nothing divides by zero.
    double burst = 1;
    if (const Json* count = weapon_member(weapon, "burst_shot_count"))
      burst = json_number(*count) == 0 ? 1 : json_number(*count);
    const Json* intra_member = weapon_member(weapon, "intra_burst_cycle_time");
    const double intra = intra_member ? json_number(*intra_member) : 0;
    const double total = json_number(*cycle) + intra * burst;
    set(sheet.totals, "ERoundsPerSecond", total > 0 ? burst / total : 0);
  }
  if (const Json* speed = weapon_member(weapon, "bullet_speed"))
    set(sheet.totals, "EBulletSpeed", json_number(*speed) / kUnitsPerMetre);
}

// Sums add up while factors multiply: 0.9 and 0.8 for one stat become 0.72. The rows are moved
// out, so the source must not be used afterwards.
void merge(ItemModifierTotals& into, ItemModifierTotals&& from) {
  for (const auto& [key, value] : from.flat) at(into.flat, key) += value;
  for (const auto& [key, value] : from.percentage) at(into.percentage, key) += value;
  for (const auto& [key, value] : from.multiplier) at(into.multiplier, key, 1) *= value;
  for (auto& row : from.barrier_rows) into.barrier_rows.push_back(std::move(row));
  for (auto& entry : from.base_health_percent) into.base_health_percent.push_back(std::move(entry));
}

// The boon count as a whole number: toward zero, saturating, NaN as 0.
std::int64_t whole_boons(double boons) {
  if (std::isnan(boons)) return 0;
  // Casting a double outside the integer's range is undefined, so both ends are caught before the
  // cast.
  if (boons >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (boons <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(boons));
}

void boon_growth(Sheet& sheet, ItemModifierTotals& totals, const Hero& hero, double boons) {
  // Zero or negative boons contribute nothing. NaN passes on purpose of the second test and is
  // labelled "Boons (x0)".
  if (!(boons > 0) && !std::isnan(boons)) return;
  // The label shows whole boons, 3.7 as "Boons (x3)", while the contributions below receive the
  // unrounded count.
  const std::string label = fmt::format("Boons (x{})", whole_boons(boons));
  const auto& growth = hero.standard_level_up_upgrades;
  auto value_of = [&](std::string_view key) -> const Json* {
    const auto found = growth.find(std::string(key));
    return found == growth.end() ? nullptr : &found->second;
  };
  constexpr std::pair<std::string_view, std::string_view> kFlatGrowth[] = {
      {"MODIFIER_VALUE_BASE_BULLET_DAMAGE_FROM_LEVEL", "EBulletDamage"},
      {"MODIFIER_VALUE_BASE_HEALTH_FROM_LEVEL", "EMaxHealth"},
      {"MODIFIER_VALUE_BASE_MELEE_DAMAGE_FROM_LEVEL", "ELightMeleeDamage"},
      {"MODIFIER_VALUE_TECH_POWER", "ETechPower"},
  };
  for (const auto& [key, stat] : kFlatGrowth)
    flat_contribution_add(totals.flat, sheet.tracker, stat, label, value_of(key), boons);
  multiplier_contribution_add(totals.multiplier, sheet.tracker, "EBulletArmorDamageReduction", label,
                              value_of("MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST"), boons);
  const Json* tech_resist = value_of("MODIFIER_VALUE_TECH_RESIST");
  // The second name is a fallback and not an addition: a hero carrying both grows by the first
  // alone.
  if (!tech_resist) tech_resist = value_of("MODIFIER_VALUE_TECH_ARMOR_DAMAGE_RESIST");
  multiplier_contribution_add(totals.multiplier, sheet.tracker, "ETechArmorDamageReduction", label, tech_resist, boons);
}

// The bonus of the last tier whose threshold the spending reached.
std::optional<double> shop_tier_bonus(const std::vector<ShopTier>& tiers, double spent) {
  // Walks from the last tier back, which relies on thresholds in ascending order. With thresholds
  // 800, 1600 and 3000 and 2000 spent, the 1600 tier decides; if its bonus is not positive there
  // is none, and lower tiers are not tried.
  for (auto tier = tiers.rbegin(); tier != tiers.rend(); ++tier) {
    if (tier->gold_threshold > spent) continue;
    if (tier->bonus > 0) return tier->bonus;
    return std::nullopt;
  }
  return std::nullopt;
}

// The caller must have checked that cost_bonuses is set.
void shop_bonuses(Sheet& sheet, ItemModifierTotals& totals, const HeroStatInput& input) {
  const CostBonuses& tiers = *input.cost_bonuses;
  if (auto bonus = shop_tier_bonus(tiers.weapon, input.gold_spent.weapon)) {
    // Goes into the flat sums although it is tracked as a percentage: the stat's own figure is a
    // percentage, so bonuses add to it.
    at(totals.flat, "EBaseWeaponDamageIncrease") += *bonus;
    modifier_tracker_add(sheet.tracker, "EBaseWeaponDamageIncrease", kShopBonus, *bonus, kKindPercentage);
  }
  if (auto bonus = shop_tier_bonus(tiers.vitality, input.gold_spent.vitality)) {
    // The sheet is still unresolved here, so health from items is not part of the base. A bonus of
    // 10 on a base of 800 adds 80.
    const double base = get(sheet.totals, "EMaxHealth") + level_health_bonus(input.hero.get(), input.boons);
    const double health = *bonus / 100 * base;
    at(totals.flat, "EMaxHealth") += health;
    // The tracker gets the health rounded, the sum above keeps the fraction: 96.6 is added and 97
    // recorded.
    modifier_tracker_add(sheet.tracker, "EMaxHealth", kShopBonus, *bonus, kKindPercentage, std::round(health));
  }
  if (auto bonus = shop_tier_bonus(tiers.spirit, input.gold_spent.spirit)) {
    at(totals.flat, "ETechPower") += *bonus;
    modifier_tracker_add(sheet.tracker, "ETechPower", kShopBonus, *bonus, kKindFlat);
  }
}

void base_health_percentages(Sheet& sheet, ItemModifierTotals& totals, const HeroStatInput& input) {
  // Taken once, from the sheet and not from the flat sums, so these percentages compound neither
  // with each other nor with the shop's health bonus.
  const double base = get(sheet.totals, "EMaxHealth") + level_health_bonus(input.hero.get(), input.boons);
  for (const BaseHealthPercentEntry& entry : totals.base_health_percent) {
    if (entry.value == 0) continue;
    const double health = entry.value / 100 * base;
    at(totals.flat, "EMaxHealth") += health;
    modifier_tracker_add(sheet.tracker, "EMaxHealth", entry.label, entry.value, kKindPercentage, std::round(health));
  }
}

void stat_bonuses(Sheet& sheet, ItemModifierTotals& totals, const std::vector<StatBonusEntry>& bonuses) {
  for (const StatBonusEntry& bonus : bonuses) {
    const double v = bonus.value;
    // A key without a table row is ignored, so no new stat can enter the sheet this way.
    if (!stat_row_get(bonus.stat_key) || v == 0) continue;
    if (stat_is_multiplicative(bonus.stat_key)) {
      // For ETechCooldown both 10 and -10 give 0.9. For a resist -10 gives 1.1, which resolves to
      // 10 points less resist.
      const double factor = is_reduction_magnitude_stat(bonus.stat_key) && v < 0 ? 1 + v / 100 : 1 - v / 100;
      at(totals.multiplier, bonus.stat_key, 1) *= factor;
      modifier_tracker_add(sheet.tracker, bonus.stat_key, bonus.label, v, kKindMultiplier);
    } else if (stat_is_percentage_bonus(bonus.stat_key)) {
      at(totals.percentage, bonus.stat_key) += v;
      modifier_tracker_add(sheet.tracker, bonus.stat_key, bonus.label, v, kKindPercentage);
    } else {
      at(totals.flat, bonus.stat_key) += v;
      modifier_tracker_add(sheet.tracker, bonus.stat_key, bonus.label, v, kKindFlat);
    }
  }
}

// The flat sums of these two hold percentages, which melee() applies itself; adding them to the
// damage as points would be wrong.
bool is_melee_key(std::string_view key) { return key == "ELightMeleeDamage" || key == "EHeavyMeleeDamage"; }

// Stats that shrink as their product of factors shrinks.
bool is_inverse_product_stat(std::string_view key) {
  // These resolve as base × (2 − factor), so a bonus of 10, stored as the factor 0.9, raises the
  // stat to 1.1 times its base.
  return key == "ETechRange" || key == "ETechRadius" || key == "ETechDuration" || key == "EHealingOutput";
}

// Flat sums come first, then percentages, then factors: 100 with 20 flat and 10 percent becomes
// 132. Within one loop a key occurs once, so the maps' lack of order does not matter.
void resolve_sums_and_products(Sheet& sheet, const ItemModifierTotals& totals) {
  for (const auto& [key, value] : totals.flat)
    if (!is_melee_key(key)) at(sheet.totals, key) += value;
  for (const auto& [key, percent] : totals.percentage) {
    const auto total = sheet.totals.find(key);
    if (total != sheet.totals.end()) total->second *= 1 + percent / 100;
  }
  for (const auto& [key, factor] : totals.multiplier) {
    const double* total = find(sheet.totals, key);
    const StatRow* row = stat_row_get(key);
    // A total of 0 would swallow the product, so a flagged stat falls back to its neutral 1. Other
    // stats have nothing to scale and stay at 0.
    double base = total && *total != 0 ? *total : (row && row->multiplicative ? 1.0 : 0.0);
    // Two resists of 20 give the factor 0.64 and so 36 points, not 40; a starting resist of 10 is
    // added on top for 46.
    if (is_resist_stat(key)) {
      // A resist is a percentage that starts from none: the seed of 1 a
      // flagged resist holds until a starting stat sets it is no base.
      base = total && *total != 0 && sheet.started.contains(key) ? *total : 0;
      set(sheet.totals, key, base + (1 - factor) * 100);
    } else if (is_inverse_product_stat(key)) {
      set(sheet.totals, key, base * (2 - factor));
    } else {
      set(sheet.totals, key, base * factor);
    }
  }
}

void weapon_damage_and_magazine(Sheet& sheet) {
  // Reads the resolved increase, so this has to follow resolve_sums_and_products.
  const double increase = get(sheet.totals, "EBaseWeaponDamageIncrease");
  if (const auto damage = sheet.totals.find(std::string_view("EBulletDamage"));
      damage != sheet.totals.end() && damage->second != 0)
    damage->second *= 1 + increase / 100;
  const double clip_increase = get(sheet.totals, "EClipSizeIncrease");
  // The magazine holds whole rounds, with halves going up: 10 rounds and 25 percent make 12.5,
  // hence 13.
  if (const auto clip = sheet.totals.find(std::string_view("EClipSize"));
      clip != sheet.totals.end() && clip->second != 0)
    clip->second = std::round((1 + clip_increase / 100) * clip->second);
}

// Takes the damage as it stood before resolving and overwrites both stats. With a weapon increase
// of 20 and a light bonus of 10 the gain is 1 + (10 + 10) / 100 = 1.2, so light 50 becomes 60;
// heavy 100 with its own bonus of 25 becomes 100 × 1.2 × 1.25 = 150.
void melee(Sheet& sheet, const ItemModifierTotals& totals, double light, double heavy) {
  const double increase = get(sheet.totals, "EBaseWeaponDamageIncrease");
  const double gain = 1 + (0.5 * increase + get(totals.flat, "ELightMeleeDamage")) / 100;
  set(sheet.totals, "ELightMeleeDamage", light * gain);
  set(sheet.totals, "EHeavyMeleeDamage", heavy * gain * (1 + get(totals.flat, "EHeavyMeleeDamage") / 100));
}

// Positive move-speed bonuses approach 12 m/s together; the correction is
// the difference to their plain sum.
void move_speed_diminishing(Sheet& sheet) {
  const auto entries = sheet.tracker.find(std::string_view("EMaxMoveSpeed"));
  if (entries == sheet.tracker.end()) return;
  std::vector<double> amounts;
  for (const TrackerEntry& entry : entries->second)
    if (entry.kind != kKindBase) amounts.push_back(entry.value);
  // One bonus alone needs no correction, because the formula returns it unchanged.
  if (amounts.size() < 2) return;
  double sum = 0, keep = 1, negative = 0;
  for (double amount : amounts) {
    sum += amount;
    if (amount > 0) keep *= 1 - amount / 12;
    if (amount <= 0) negative += amount;
  }
  // Bonuses of 2 and 3 leave keep = 10/12 × 9/12 = 0.625, which makes 4.5 against a plain sum of
  // 5, so the correction is -0.5. Negative amounts occur in both terms and cancel out, so slows
  // apply in full.
  const double correction = std::round(((1 - keep) * 12 + negative - sum) * 100) / 100;
  // Written as a negated comparison so that NaN is left out as well as a correction of zero.
  if (!(std::abs(correction) >= 0.000001)) return;
  // The plain sum is expected to be in the total already, so just the difference is added.
  at(sheet.totals, "EMaxMoveSpeed") += correction;
  modifier_tracker_add(sheet.tracker, "EMaxMoveSpeed", "Diminishing Returns", correction, kKindDiminishing);
}

void barriers(Sheet& sheet, const ItemModifierTotals& totals, double boons) {
  for (const BarrierRow& row : totals.barrier_rows) {
    double amount = row.value;
    if (row.scale_function) {
      // Scales with the resolved totals, so a barrier gains from bonuses to its scaling stat: 100
      // with a stat of 50 and a factor of 1.5 becomes 175.
      const ScaleTerm term = buildlab_scale_function_kind(*row.scale_function, sheet.totals, boons);
      amount += term.scale_stat_value * term.scale_factor;
    }
    // Rounded per row before adding, so the tracked amounts sum to what the total gained: two rows
    // of 12.4 add 24.
    const double rounded = std::round(amount);
    if (rounded == 0) continue;
    at(sheet.totals, row.stat_key) += rounded;
    modifier_tracker_add(sheet.tracker, row.stat_key, row.label, rounded, kKindFlat);
  }
}

void fire_rate(Sheet& sheet) {
  const auto rounds = sheet.totals.find(std::string_view("ERoundsPerSecond"));
  // Without a positive base rate there is nothing to speed up, and the stat stays as it is.
  if (rounds == sheet.totals.end() || !(rounds->second > 0)) return;
  const double rate = rounds->second * (1 + get(sheet.totals, "EFireRate") / 100);
  rounds->second = rate > kMaxRoundsPerSecond ? kMaxRoundsPerSecond : rate;  // NaN stays NaN
}

void dps_and_magazine(Sheet& sheet, bool single_pellet) {
  const double bullets = get(sheet.totals, "EWeaponBullets");
  // A missing or zero pellet count means one pellet, so damage is not wiped out for weapons that
  // do not list it.
  const double pellets = single_pellet || bullets == 0 ? 1 : bullets;
  const double damage = get(sheet.totals, "EBulletDamage");
  const double rounds = get(sheet.totals, "ERoundsPerSecond");
  // The magazine size is already raised and rounded here. With 8 pellets of 5 damage, 2 rounds per
  // second and a magazine of 6, the DPS is 80 and the damage per magazine 240.
  const double clip = get(sheet.totals, "EClipSize");
  set(sheet.totals, "EWeaponDPS", damage == 0 || rounds == 0 ? 0 : rounds * (pellets * damage));
  set(sheet.totals, "EDmgPerMag", damage == 0 || clip == 0 ? 0 : pellets * damage * clip);
}

void dash_speed(Sheet& sheet) {
  // The dash stats have no table row and are not seeded, so their absence is normal and leaves the
  // speed out of the sheet. A distance of 6 over a duration of 0.4 gives 15.
  const double* duration = find(sheet.totals, "EGroundDashDuration");
  const double distance = get(sheet.totals, "EGroundDashDistanceInMeters");
  if (duration && distance > 0 && *duration > 0) set(sheet.totals, "EDashSpeedInMeters", distance / *duration);
}

}  // namespace

HeroStatSheet buildlab_weapon_stats(const HeroStatInput& input) {
  Sheet sheet;
  seed(sheet);
  const Hero* hero = input.hero.get();
  if (hero) starting_stats(sheet, *hero);
  // Weapon figures follow the starting stats because they replace them, and they are used only
  // together with a hero.
  if (hero && input.weapon_info && input.weapon_info->is_object()) weapon_figures(sheet, *input.weapon_info);
  const bool single_pellet = hero && hero->id == kSinglePelletHero;

  ItemModifierTotals totals = buildlab_modifier_accumulate(input.items, input.active_items, input.stack_counts,
                                                           input.health_fraction, sheet.tracker);
  // Ability items have their own active set and are given no stack counts; their contributions
  // reach the same tracker.
  if (!input.ability_items.empty())
    merge(totals, buildlab_modifier_accumulate(input.ability_items, input.active_ability_items, {},
                                               input.health_fraction, sheet.tracker));
  if (hero) boon_growth(sheet, totals, *hero, input.boons);
  if (input.cost_bonuses) shop_bonuses(sheet, totals, input);
  // Has to come before the resolving step: it reads the base health from the unresolved sheet and
  // writes to the flat sums that step consumes.
  base_health_percentages(sheet, totals, input);
  stat_bonuses(sheet, totals, input.stat_bonuses);

  // Saved now because melee() starts from the unresolved damage.
  const double light = get(sheet.totals, "ELightMeleeDamage");
  const double heavy = get(sheet.totals, "EHeavyMeleeDamage");
  resolve_sums_and_products(sheet, totals);
  weapon_damage_and_magazine(sheet);
  melee(sheet, totals, light, heavy);
  move_speed_diminishing(sheet);
  // Barriers need the resolved totals for their scaling, and fire_rate has to precede the DPS
  // step, which multiplies by the capped rate.
  barriers(sheet, totals, input.boons);
  fire_rate(sheet);
  dps_and_magazine(sheet, single_pellet);
  dash_speed(sheet);
  set(sheet.totals, "ELevelUpBoons_Count", input.boons);
  return {std::move(sheet.totals), std::move(sheet.tracker)};
}

}  // namespace qm::buildlab
