/*
 * Holds the table of hero stats and answers questions about it: which row a key has, which stat a
 * modifier name feeds, and how contributions to a stat combine. Two hash indexes over the table
 * are built on first use, each under its own once flag, and are only read afterwards, so
 * concurrent lookups need no further lock. The combination rules build on each other: the
 * percentage-bonus test first asks the multiplicative test, which consults the row's flag and the
 * resist list. Returned views and row pointers refer to the table itself and stay valid for the
 * whole run.
 */
#include "buildlab/engine/stat_table.h"

#include <algorithm>
#include <mutex>

namespace qm::buildlab {
namespace {

// The spans in the table point at these arrays, so they need static storage, which namespace scope
// gives them. Flat and percent names can share a list, and the index returns just the stat: a
// lookup of MODIFIER_VALUE_HEALTH_MAX_PERCENT answers EMaxHealth, as MODIFIER_VALUE_HEALTH_MAX
// does, and does not say which kind of amount it is.
constexpr std::string_view kEMaxHealth[] = {"MODIFIER_VALUE_HEALTH_MAX", "MODIFIER_VALUE_HEALTH_MAX_PERCENT",
                                            "MODIFIER_VALUE_BASE_HEALTH_FROM_LEVEL"};
constexpr std::string_view kEBaseHealthRegen[] = {"MODIFIER_VALUE_HEALTH_REGEN_PER_SECOND",
                                                  "MODIFIER_VALUE_REGEN_MAX_HEALTH_PERCENT_PER_SECOND",
                                                  "MODIFIER_VALUE_EXTERNAL_HEALTH_REGEN_PER_SECOND"};
constexpr std::string_view kEHealingOutput[] = {"MODIFIER_VALUE_HEAL_AMP_CAST_PERCENT",
                                                "MODIFIER_VALUE_HEAL_AMP_REGEN_PERCENT"};
constexpr std::string_view kEOOCHealthRegen[] = {"MODIFIER_VALUE_OUT_OF_COMBAT_HEALTH_REGEN",
                                                 "MODIFIER_VALUE_OOC_REGEN_MAX_HEALTH_PERCENT_PER_SECOND"};
constexpr std::string_view kEBulletArmorDamageReduction[] = {"MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST",
                                                             "MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST_PERCENT"};
constexpr std::string_view kETechArmorDamageReduction[] = {"MODIFIER_VALUE_TECH_ARMOR_DAMAGE_RESIST",
                                                           "MODIFIER_VALUE_TECH_RESIST"};
constexpr std::string_view kEMeleeResist[] = {"MODIFIER_VALUE_MELEE_DAMAGE_REDUCTION_PERCENT",
                                              "MODIFIER_VALUE_MELEE_RESIST"};
constexpr std::string_view kEDebuffResist[] = {"MODIFIER_VALUE_STATUS_RESISTANCE",
                                               "MODIFIER_VALUE_HEAL_DEGEN_RESISTANCE"};
constexpr std::string_view kEMaxMoveSpeed[] = {"MODIFIER_VALUE_MOVEMENT_SPEED_MAX",
                                               "MODIFIER_VALUE_MOVEMENT_SPEED_MAX_PERCENT"};
constexpr std::string_view kESprintSpeed[] = {"MODIFIER_VALUE_SPRINT_SPEED_BONUS"};
constexpr std::string_view kEZiplineMoveSpeed[] = {"MODIFIER_VALUE_ZIP_LINE_SPEED_PERCENTAGE"};
constexpr std::string_view kEStaminaRegenIncrease[] = {"MODIFIER_VALUE_STAMINA_REGEN_PER_SECOND_PERCENTAGE"};
constexpr std::string_view kEStamina[] = {"MODIFIER_VALUE_STAMINA"};
constexpr std::string_view kEBulletDamage[] = {"MODIFIER_VALUE_ATTACK_DAMAGE_ADDITIVE_ONLY",
                                               "MODIFIER_VALUE_BASE_BULLET_DAMAGE_FROM_LEVEL"};
// MODIFIER_VALUE_WEAPON_POWER and MODIFIER_VALUE_DAMAGE_PERCENT are listed a second time further
// down. This stat's row stands earlier in the table, so a lookup of either name answers
// EBaseWeaponDamageIncrease; moving the row below EWeaponPower and EWeaponPowerScale would
// silently redirect both.
constexpr std::string_view kEBaseWeaponDamageIncrease[] = {"MODIFIER_VALUE_BASEATTACK_DAMAGE_PERCENT",
                                                           "MODIFIER_VALUE_BASE_BULLET_DAMAGE_PERCENT",
                                                           "MODIFIER_VALUE_CLOSE_RANGE_BONUS_BASE_DAMAGE_PERCENT",
                                                           "MODIFIER_VALUE_LONG_RANGE_BONUS_BASE_DAMAGE_PERCENT",
                                                           "MODIFIER_VALUE_HEIGHT_ADVANTAGE_BONUS_BASE_DAMAGE_PERCENT",
                                                           "MODIFIER_VALUE_DAMAGE_PERCENT",
                                                           "MODIFIER_VALUE_WEAPON_POWER",
                                                           "MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE"};
constexpr std::string_view kEFireRate[] = {"MODIFIER_VALUE_FIRE_RATE"};
constexpr std::string_view kEClipSize[] = {"MODIFIER_VALUE_AMMO_CLIP_SIZE"};
constexpr std::string_view kEClipSizeIncrease[] = {"MODIFIER_VALUE_AMMO_CLIP_SIZE_PERCENT"};
constexpr std::string_view kEReloadSpeed[] = {"MODIFIER_VALUE_RELOAD_SPEED"};
constexpr std::string_view kEBulletSpeedIncrease[] = {"MODIFIER_VALUE_BONUS_BULLET_SPEED_PERCENT"};
constexpr std::string_view kEBulletLifesteal[] = {"MODIFIER_VALUE_BULLET_LIFESTEAL"};
constexpr std::string_view kECritDamageBonusScale[] = {"MODIFIER_VALUE_BONUS_CRIT_DAMAGE_PERCENT"};
constexpr std::string_view kELightMeleeDamage[] = {"MODIFIER_VALUE_BASE_MELEE_DAMAGE_FROM_LEVEL",
                                                   "MODIFIER_VALUE_BASE_MELEE_DAMAGE_PERCENT",
                                                   "MODIFIER_VALUE_MELEE_DAMAGE_INCREASE"};
constexpr std::string_view kEHeavyMeleeDamage[] = {"MODIFIER_VALUE_HEAVY_MELEE_DAMAGE_PERCENT"};
constexpr std::string_view kETechCooldown[] = {"MODIFIER_VALUE_COOLDOWN_REDUCTION_PERCENTAGE"};
constexpr std::string_view kETechDuration[] = {"MODIFIER_VALUE_BONUS_ABILITY_DURATION_PERCENTAGE"};
constexpr std::string_view kETechRange[] = {"MODIFIER_VALUE_TECH_RANGE_PERCENT"};
constexpr std::string_view kETechRadius[] = {"MODIFIER_VALUE_TECH_RADIUS_PERCENT"};
constexpr std::string_view kETechLifesteal[] = {"MODIFIER_VALUE_TECH_LIFESTEAL",
                                                "MODIFIER_VALUE_TECH_DAMAGE_TAKEN_HEALS_ATTACKER"};
constexpr std::string_view kEMaxChargesIncrease[] = {"MODIFIER_VALUE_BONUS_ABILITY_CHARGES"};
constexpr std::string_view kETechCooldownBetweenChargeUses[] = {
    "MODIFIER_VALUE_COOLDOWN_BETWEEN_CHARGE_REDUCTION_PERCENTAGE"};
constexpr std::string_view kETechPower[] = {"MODIFIER_VALUE_TECH_POWER", "MODIFIER_VALUE_TECH_POWER_PERCENT"};
constexpr std::string_view kEMoveAcceleration[] = {"MODIFIER_VALUE_AIR_CONTROL_ACCEL_PERCENT"};
// By the time this row is indexed the name already belongs to EBaseWeaponDamageIncrease, so it can
// be read from the row's span but stat_key_for_modifier does not lead here. The same holds for the
// list of EWeaponPowerScale.
constexpr std::string_view kEWeaponPower[] = {"MODIFIER_VALUE_WEAPON_POWER"};
constexpr std::string_view kEWeaponPowerScale[] = {"MODIFIER_VALUE_DAMAGE_PERCENT"};
constexpr std::string_view kEFlatBulletArmor[] = {"MODIFIER_VALUE_BULLET_ARMOR"};
constexpr std::string_view kEFlatTechArmor[] = {"MODIFIER_VALUE_TECH_ARMOR"};
constexpr std::string_view kEBarrierHealth[] = {"MODIFIER_VALUE_BARRIER_HEALTH", "MODIFIER_VALUE_BULLET_SHIELD_HEALTH"};
constexpr std::string_view kEWeaponRecoilReduction[] = {"MODIFIER_VALUE_WEAPON_RECOIL_REDUCTION_PERCENT"};
constexpr std::string_view kEWeaponRangeIncrease[] = {"MODIFIER_VALUE_BONUS_ATTACK_RANGE_PERCENT",
                                                      "MODIFIER_VALUE_BONUS_ATTACK_RANGE"};
constexpr std::string_view kEWeaponZoomIncrease[] = {"MODIFIER_VALUE_ZOOM_INCREASE_PERCENT"};
constexpr std::string_view kEMeleeAttackSpeed[] = {"MODIFIER_VALUE_MELEEATTACK_SPEED"};
constexpr std::string_view kESlowResistance[] = {"MODIFIER_VALUE_MOVEMENT_SLOW_RESISTANCE"};
constexpr std::string_view kEAirControl[] = {"MODIFIER_VALUE_AIR_CONTROL_PERCENT"};

}  // namespace

// Row order carries meaning: the first row listing a modifier name wins it. A row with an empty
// modifier list cannot be reached from a modifier name; its figure comes from elsewhere, as
// EReloadTime does from the weapon and EWeaponDPS from a computation. The size is spelled out here
// and in the header: too many rows fail to compile, but too few would leave trailing rows with an
// empty key, so change both numbers together with the rows.
const std::array<StatRow, 58> STAT_TABLE = {{
    {"EMaxHealth", "", kEMaxHealth, false},
    {"EBaseHealthRegen", "", kEBaseHealthRegen, false},
    {"EHealingOutput", "%", kEHealingOutput, true},
    {"EOOCHealthRegen", "", kEOOCHealthRegen, false},
    {"EBulletArmorDamageReduction", "%", kEBulletArmorDamageReduction, false},
    {"ETechArmorDamageReduction", "%", kETechArmorDamageReduction, false},
    {"EMeleeResist", "%", kEMeleeResist, false},
    {"EDebuffResist", "%", kEDebuffResist, false},
    {"ECritDamageReceivedScale", "%", {}, true},
    {"EMaxMoveSpeed", "m/s", kEMaxMoveSpeed, false},
    {"ESprintSpeed", "m/s", kESprintSpeed, false},
    {"EZiplineMoveSpeed", "%", kEZiplineMoveSpeed, false},
    {"EStaminaCooldown", "s", {}, false},
    {"EStaminaRegenIncrease", "%", kEStaminaRegenIncrease, false},
    {"EStamina", "", kEStamina, false},
    {"EWeaponDPS", "", {}, false},
    {"EDmgPerMag", "", {}, false},
    {"EBulletDamage", "", kEBulletDamage, false},
    {"EBaseWeaponDamageIncrease", "%", kEBaseWeaponDamageIncrease, false},
    {"ERoundsPerSecond", "", {}, false},
    {"EFireRate", "%", kEFireRate, false},
    {"EClipSize", "", kEClipSize, false},
    {"EClipSizeIncrease", "%", kEClipSizeIncrease, false},
    {"EReloadTime", "s", {}, false},
    {"EReloadSpeed", "%", kEReloadSpeed, true},
    {"EBulletSpeed", "m/s", {}, false},
    {"EBulletSpeedIncrease", "%", kEBulletSpeedIncrease, false},
    {"EBulletLifesteal", "%", kEBulletLifesteal, false},
    {"ECritDamageBonusScale", "%", kECritDamageBonusScale, false},
    {"ELightMeleeDamage", "", kELightMeleeDamage, false},
    {"EHeavyMeleeDamage", "", kEHeavyMeleeDamage, false},
    {"ETechCooldown", "%", kETechCooldown, true},
    {"ETechDuration", "%", kETechDuration, true},
    {"ETechRange", "%", kETechRange, true},
    {"ETechRadius", "%", kETechRadius, true},
    {"ETechLifesteal", "%", kETechLifesteal, false},
    {"EMaxChargesIncrease", "", kEMaxChargesIncrease, false},
    {"ETechCooldownBetweenChargeUses", "%", kETechCooldownBetweenChargeUses, true},
    {"ETechPower", "", kETechPower, false},
    {"EWeaponBullets", "", {}, false},
    {"EWeaponBurstShotCount", "", {}, false},
    {"EWeaponIntraBurstCycleTime", "s", {}, false},
    {"ECrouchSpeed", "m/s", {}, false},
    {"EMoveAcceleration", "", kEMoveAcceleration, false},
    {"EWeaponPower", "", kEWeaponPower, false},
    {"EWeaponPowerScale", "", kEWeaponPowerScale, false},
    {"EProcBuildUpRateScale", "", {}, true},
    {"EAbilityResourceMax", "", {}, false},
    {"EAbilityResourceRegenPerSecond", "/s", {}, false},
    {"EFlatBulletArmor", "", kEFlatBulletArmor, false},
    {"EFlatTechArmor", "", kEFlatTechArmor, false},
    {"EBarrierHealth", "", kEBarrierHealth, false},
    {"EWeaponRecoilReduction", "%", kEWeaponRecoilReduction, false},
    {"EWeaponRangeIncrease", "m", kEWeaponRangeIncrease, false},
    {"EWeaponZoomIncrease", "%", kEWeaponZoomIncrease, false},
    {"EMeleeAttackSpeed", "%", kEMeleeAttackSpeed, false},
    {"ESlowResistance", "%", kESlowResistance, true},
    {"EAirControl", "%", kEAirControl, false},
}};

namespace {

// These combine as factors whether or not their row is flagged. Of the five, only ESlowResistance
// is flagged, so its running total is seeded with 1 while the other four start from 0; code that
// turns a factor back into a resist percentage has to allow for that difference.
constexpr std::string_view kResistStats[] = {"EMeleeResist", "EDebuffResist", "ESlowResistance",
                                             "ETechArmorDamageReduction", "EBulletArmorDamageReduction"};
// The figure of these stats is itself a percentage, so contributions are summed and not applied to
// it as percentages: fire rate bonuses of 10 and 15 make 25, not 10 raised by 15 percent.
constexpr std::string_view kPercentIncreaseStats[] = {"EFireRate", "EClipSizeIncrease", "EBulletSpeedIncrease",
                                                      "EStaminaRegenIncrease", "EBaseWeaponDamageIncrease"};
// The sign carries no direction for these: a contribution of -10 and one of 10 both mean a factor
// of 0.9. For other multiplicative stats -10 means 1.1.
constexpr std::string_view kReductionMagnitudeStats[] = {"ECritDamageReceivedScale", "ETechCooldown", "EReloadSpeed"};

// The array length is deduced, so a list can grow without a count to maintain. The scan is linear
// and the comparison exact, including case.
template <std::size_t N>
bool member_of(const std::string_view (&set)[N], std::string_view key) {
  return std::find(std::begin(set), std::end(set), key) != std::end(set);
}

// Keys are views of the table's own texts, which live for the whole run.
std::unordered_map<std::string_view, const StatRow*> g_stat_index;
// Guards the filling of the stat index: callers that arrive during the first fill wait until it is
// complete. Nothing may write to the map after that, because later lookups read it without a lock.
std::once_flag g_stat_index_once;
std::unordered_map<std::string_view, std::string_view> g_modifier_index;
// A separate flag, because the two indexes are filled independently: looking up a modifier does
// not build the stat index, and the reverse.
std::once_flag g_modifier_index_once;

// Stores the addresses of table rows, which is sound because the table is a constant that never
// moves. Keys are expected to be unique; with a repeated key the later row would replace the
// earlier one.
void stat_table_index_init() {
  for (const StatRow& row : STAT_TABLE) g_stat_index.insert_or_assign(row.key, &row);
}

// The first row that lists a name keeps it.
void modifier_stat_index_init() {
  // try_emplace leaves an existing entry alone, which gives the earlier row precedence. Using
  // insert_or_assign, as the stat index does, would hand MODIFIER_VALUE_WEAPON_POWER to
  // EWeaponPower and take it from EBaseWeaponDamageIncrease.
  for (const StatRow& row : STAT_TABLE)
    for (std::string_view modifier : row.modifiers) g_modifier_index.try_emplace(modifier, row.key);
}

}  // namespace

const StatRow* stat_row_get(std::string_view key) {
  // Runs before any read of the map; once the fill is done this costs little more than a check of
  // the flag.
  std::call_once(g_stat_index_once, stat_table_index_init);
  const auto found = g_stat_index.find(key);
  return found == g_stat_index.end() ? nullptr : found->second;
}

std::optional<std::string_view> stat_key_for_modifier(std::string_view modifier) {
  // An override that drops its property carries an empty modifier, and it ends here as feeding no
  // stat, before the index is needed.
  if (modifier.empty()) return std::nullopt;
  std::call_once(g_modifier_index_once, modifier_stat_index_init);
  const auto found = g_modifier_index.find(modifier);
  if (found == g_modifier_index.end()) return std::nullopt;
  return found->second;
}

bool is_resist_stat(std::string_view key) { return member_of(kResistStats, key); }
bool is_percent_increase_stat(std::string_view key) { return member_of(kPercentIncreaseStats, key); }
bool is_reduction_magnitude_stat(std::string_view key) { return member_of(kReductionMagnitudeStats, key); }

bool stat_is_multiplicative(std::string_view key) {
  const StatRow* row = stat_row_get(key);
  // An unknown key has no row and is in no list, so it counts as not multiplicative. EMeleeResist
  // gets its answer from the resist list, ETechRange from its flag.
  return (row && row->multiplicative) || is_resist_stat(key);
}

bool stat_is_percentage_bonus(std::string_view key) {
  // Keeps the two ways of combining apart: a stat whose contributions are factors must not also be
  // raised by percent.
  if (stat_is_multiplicative(key)) return false;
  const StatRow* row = stat_row_get(key);
  // ETechLifesteal passes. EFireRate has the unit "%" too but is turned away as a percent-increase
  // stat, EMaxMoveSpeed fails on its unit "m/s", and a key without a row fails at once.
  return row && row->unit == "%" && key.find("Resist") == std::string_view::npos &&
         key.find("Chance") == std::string_view::npos && !is_percent_increase_stat(key);
}

}  // namespace qm::buildlab
