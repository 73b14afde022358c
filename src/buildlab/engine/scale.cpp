/*
 * Finds the stat and factor that scale a property, and applies bought upgrade tiers to an
 * ability's values. A scale function that names its stat is resolved against the current totals;
 * otherwise its class picks a default. Tier application works on a fresh map of the property
 * values and collects scale additions separately, leaving the ability itself unchanged.
 */
#include "buildlab/engine/scale.h"

#include "buildlab/engine/json_number.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kWeaponDamageClasses[] = {
    "scale_function_base_weapon_damage",
    "scale_function_ability_weapon_damage",
    "scale_function_kinetic_carbine_damage",
    "scale_function_nanotech_rounds_damage",
};
constexpr std::string_view kBoonsStat = "ELevelUpBoons";

bool is_weapon_damage_class(std::string_view name) {
  return std::ranges::find(kWeaponDamageClasses, name) != std::end(kWeaponDamageClasses);
}

// The scaling stat when the scale function names none of its own.
ScaleTerm class_default_term(std::string_view class_name, const StatMap& stats, double boons) {
  if (class_name == "scale_function_healing_spirit_scale" || class_name == "scale_function_tech_damage") {
    const auto power = stats.find(std::string_view("ETechPower"));
    // A missing total counts as 0 here and the term stays modeled, whereas a named stat missing
    // from the totals comes back unmodeled.
    return {"ETechPower", power == stats.end() ? 0.0 : power->second, 0, true};
  }
  if (class_name == "scale_function_healing_boon_scale") return {std::string(kBoonsStat), boons, 0, true};
  return {"", 0, 0, false};
}

ScaleTerm specific_stat_term(std::string_view stat, bool weapon_class, const StatMap& stats, double boons) {
  // Both spellings yield the one key ELevelUpBoons, with the count taken from the argument and not
  // from the totals.
  if (stat == kBoonsStat || stat == "ELevelUpBoons_Count") return {std::string(kBoonsStat), boons, 0, !weapon_class};
  const auto found = stats.find(stat);
  if (found != stats.end()) return {std::string(stat), found->second, 0, !weapon_class};
  return {std::string(stat), 0, 0, false};
}

}  // namespace

ScaleTerm buildlab_scale_function_kind(const ScaleFn& scale, const StatMap& stats, double boons) {
  const double factor = json_number(scale.stat_scale);
  // A zero factor scales nothing, so no stat is looked up and the term counts as modeled.
  if (factor == 0) return {"", 0, 0, true};
  ScaleTerm term =
      scale.specific_stat_scale_type
          ? specific_stat_term(*scale.specific_stat_scale_type, is_weapon_damage_class(scale.class_name), stats, boons)
          : class_default_term(scale.class_name, stats, boons);
  term.scale_factor = factor;
  return term;
}

AbilityTierValues buildlab_stat_scale_apply(const Item& ability, std::int32_t level) {
  AbilityTierValues out;
  for (const auto& [name, property] : ability.properties) out.values[name] = json_number(property.value);
  // Widening before the subtraction keeps the lowest int32 level from overflowing. Level 1 gives 0
  // tiers, level 3 gives 2, level 9 is held at 3.
  const std::size_t tiers = static_cast<std::size_t>(std::clamp<std::int64_t>(std::int64_t{level} - 1, 0, 3));
  const std::size_t taken = std::min(tiers, ability.upgrades.size());
  for (std::size_t tier = 0; tier < taken; ++tier) {
    for (const PropertyUpgrade& change : ability.upgrades[tier].property_upgrades) {
      const double bonus = json_number(change.bonus);
      const std::string_view type = change.upgrade_type ? std::string_view(*change.upgrade_type) : std::string_view();
      if (type == "EAddToScale") {
        out.scale_adds[change.name] += bonus;
        continue;
      }
      const auto value = out.values.find(change.name);
      if (value == out.values.end()) continue;
      // The percentage is of the running value, so tiers compound: 50 with two bonuses of 20
      // becomes 60, then 72.
      if (type == "EMultiplyBase" && change.name == "StompDamagePerMeterPrimary")
        value->second += bonus / 100 * value->second;
      else
        value->second += bonus;
    }
  }
  return out;
}

}  // namespace qm::buildlab
