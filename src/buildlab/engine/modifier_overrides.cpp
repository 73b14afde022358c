/*
 * Decides which modifier name an item property feeds when the usual naming does not fit. A lookup
 * first asks whether the item's class occurs in the class table; if it does, that table alone
 * answers, otherwise the property table does. An engaged result with an empty modifier and a
 * nullopt are different answers, drop the property versus no override, so callers must keep them
 * apart. Both tables are compile-time constants scanned from the top, and nothing is stored
 * between calls.
 */
#include "buildlab/engine/modifier_overrides.h"

#include <algorithm>

namespace qm::buildlab {
namespace {

struct ClassRow {
  std::string_view class_name;
  std::string_view property;
  ModifierOverride use;
};

struct PropertyRow {
  std::string_view property;
  ModifierOverride use;
};

constexpr std::string_view kBaseAttackPercent = "MODIFIER_VALUE_BASEATTACK_DAMAGE_PERCENT";
constexpr std::string_view kMoveSpeedMax = "MODIFIER_VALUE_MOVEMENT_SPEED_MAX";
constexpr std::string_view kFireRate = "MODIFIER_VALUE_FIRE_RATE";
constexpr std::string_view kWeaponPower = "MODIFIER_VALUE_WEAPON_POWER";
constexpr std::string_view kHealAmpRegen = "MODIFIER_VALUE_HEAL_AMP_REGEN_PERCENT";
// An empty modifier still makes an engaged optional: the caller learns that the property is to be
// left out, which nullopt would not tell it.
constexpr ModifierOverride kDropped{};

// A single row here takes its class off the property table entirely, so a class added to this list
// must also repeat the general rows it still needs. upgrade_cheat_death, for one, maps
// HealAmpRegenPenaltyPercent, which the property table drops.
constexpr ClassRow kByClass[] = {
    {"upgrade_critshot", "CritDamagePercent", {kBaseAttackPercent, true}},
    {"upgrade_healbuff", "BonusMoveSpeed", {kMoveSpeedMax, true}},
    {"upgrade_healbuff", "BonusFireRate", {kFireRate, true}},
    {"upgrade_berserker", "WeaponPowerPerStack", {kWeaponPower, true}},
    {"upgrade_split_shot", "WeaponDamagePerStack", {kWeaponPower, true}},
    {"upgrade_fury_trance", "ActiveBonusFireRate", {kFireRate, true}},
    {"upgrade_magic_storm", "ImbuedTechPower", kDropped},
    {"upgrade_cheat_death", "HealAmpRegenPenaltyPercent", {kHealAmpRegen, false}},
    {"upgrade_sharpshooter", "LongRangeBonusWeaponPower", {kWeaponPower, true}},
    {"upgrade_active_reload", "BonusMoveSpeed", {kMoveSpeedMax, true}},
    {"upgrade_spirit_bubble", "BonusMoveSpeed", {kMoveSpeedMax, true}},
    {"upgrade_tech_overflow",
     "BonusAbilityDurationPercent",
     {"MODIFIER_VALUE_BONUS_ABILITY_DURATION_PERCENTAGE", true}},
    {"upgrade_blood_tribute", "HealAmpRegenPenaltyPercent", {kHealAmpRegen, false}},
    {"upgrade_headshot_booster", "HeadShotBonusDamage", {"MODIFIER_VALUE_ATTACK_DAMAGE_ADDITIVE_ONLY", true}},
    {"upgrade_resonant_healing", "BonusMoveSpeed", {kMoveSpeedMax, true}},
    {"upgrade_weapon_shielding", "BonusMoveSpeed", {kMoveSpeedMax, true}},
    {"upgrade_close_quarter_combat", "CloseRangeBonusWeaponPower", {kWeaponPower, true}},
};

constexpr PropertyRow kByProperty[] = {
    {"Regeneration", {"MODIFIER_VALUE_HEALTH_REGEN_PER_SECOND", false}},
    {"BonusHeavyMeleeDamage", {"MODIFIER_VALUE_HEAVY_MELEE_DAMAGE_PERCENT", false}},
    {"BaseAttackDamagePercent", {kBaseAttackPercent, false}},
    {"TechResistBelowThreshold", {"MODIFIER_VALUE_TECH_ARMOR_DAMAGE_RESIST", false}},
    {"BulletResistBelowThreshold", {"MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", false}},
    {"HealLifePercentOutOfCombat", {"MODIFIER_VALUE_OOC_REGEN_MAX_HEALTH_PERCENT_PER_SECOND", true}},
    {"TechPowerReduction", kDropped},
    {"HealAmpRegenPenaltyPercent", kDropped},
    {"ProcBaseAttackDamagePercentAltFire", kDropped},
};

}  // namespace

std::optional<ModifierOverride> modifier_override_find(std::string_view class_name, std::string_view property) {
  const bool overriding_class =
      std::ranges::any_of(kByClass, [&](const ClassRow& row) { return row.class_name == class_name; });
  if (overriding_class) {
    for (const ClassRow& row : kByClass)
      if (row.class_name == class_name && row.property == property) return row.use;
    // No fall-through to the property rows: upgrade_healbuff with Regeneration ends here with
    // nullopt, although the property table has a row for Regeneration.
    return std::nullopt;
  }
  for (const PropertyRow& row : kByProperty)
    if (row.property == property) return row.use;
  return std::nullopt;
}

}  // namespace qm::buildlab
