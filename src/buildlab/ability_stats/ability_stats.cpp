/*
 * Turns a hero's signature abilities and their bought levels into input for the stat engine, and
 * later into displayable results. ability_entries_resolve joins catalog items with the live
 * upgrade states; its entries feed ability_pseudo_items_build before the engine runs and
 * ability_stats_build once the finished stats exist. The latter sends each property through
 * ability_value_resolve, which yields a display value that is kept in any case and an output row
 * that is kept only if it scales or is worth showing.
 */
#include "buildlab/ability_stats/ability_stats.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "buildlab/catalog/string_token.h"
#include "buildlab/engine/json_number.h"
#include "util/text.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kConditionallyApplied = "ConditionallyApplied";

bool conditionally_applied(const Property& p) {
  return p.usage_flags && std::ranges::find(*p.usage_flags, kConditionallyApplied) != p.usage_flags->end();
}

// The words match anywhere in the name and in any letter case, so "AbilityCastRange" counts
// through "range". A name without such a word can still qualify through the stat its scale
// function uses.
bool utility_property(const std::string& name, const Property& p) {
  const std::string lower = to_lower_ascii(name);
  for (std::string_view word : {"cooldown", "duration", "range", "radius", "charge"})
    if (lower.find(word) != std::string::npos) return true;
  if (!p.scale_function || !p.scale_function->specific_stat_scale_type) return false;
  const std::string& type = *p.scale_function->specific_stat_scale_type;
  return type == "ETechRange" || type == "ETechRadius" || type == "ETechCooldown" || type == "ETechDuration";
}

double stat_or(const StatMap& stats, std::string_view key, double fallback) {
  const auto it = stats.find(key);
  return it == stats.end() ? fallback : it->second;
}

// JSON has no NaN or infinity, so such results are stored as null.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

double value_or(const TextMap<double>& map, const std::string& key, double fallback) {
  const auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

std::vector<AbilityEntry> ability_entries_resolve(const Hero& hero, const CatalogIndex& catalog,
                                                  std::span<const AbilityUpgradeState> states,
                                                  const std::unordered_set<std::string>& timed_sources) {
  std::unordered_map<std::uint32_t, const AbilityUpgradeState*> by_id;
  // The signed id is converted to the unsigned 32-bit key used for the token lookup below: -1
  // becomes 4294967295. If an id repeats, the last state wins. The map points into `states`, which
  // is fine because it does not outlive this call.
  for (const AbilityUpgradeState& state : states) by_id[static_cast<std::uint32_t>(state.item_id)] = &state;
  std::vector<AbilityEntry> entries;
  for (std::int32_t n = 1; n <= 4; ++n) {
    const auto member = hero.items.find(fmt::format("signature{}", n));
    // A slot that is absent, not a string or unknown to the catalog is skipped, so the result may
    // hold fewer than four entries. Each entry keeps its own number: without "signature2" the
    // slots are 1, 3 and 4.
    if (member == hero.items.end() || !member->second.is_string()) continue;
    const std::string class_name = member->second.get<std::string>();
    const auto item = catalog.items_by_class.find(class_name);
    if (item == catalog.items_by_class.end()) continue;
    const auto state = by_id.find(string_token(class_name));
    // An ability without a live state still gets an entry, with level 0 and raw upgrade 0.
    const AbilityUpgradeState* s = state == by_id.end() ? nullptr : state->second;
    entries.push_back({class_name, item->second, n, s ? static_cast<std::int32_t>(s->level) : 0,
                       s ? s->raw_upgrade : 0, timed_sources.contains(class_name)});
  }
  return entries;
}

AbilityPseudoItems ability_pseudo_items_build(const std::vector<AbilityEntry>& entries) {
  AbilityPseudoItems out;
  for (const AbilityEntry& entry : entries) {
    // An ability with no points spent must not affect the stats.
    if (entry.level < 1) continue;
    const AbilityTierValues tiers = buildlab_stat_scale_apply(*entry.item, entry.level);
    // The catalog's item is shared and const, so the properties are trimmed and overwritten on a
    // copy.
    auto copy = std::make_shared<Item>(*entry.item);
    std::erase_if(copy->properties, [](const auto& p) { return !conditionally_applied(p.second); });
    for (auto& [name, property] : copy->properties)
      if (const auto tier = tiers.values.find(name); tier != tiers.values.end()) property.value = finite_or_null(tier->second);
    if (copy->properties.empty()) continue;
    // The current size is the index the copy is about to take, so this must come before push_back
    // and after the empty check. Positions count the items kept, not the entries: if the first
    // entry was skipped and the second is active, position 0 is recorded.
    if (entry.active) out.active.insert(out.items.size());
    out.items.push_back(std::move(copy));
  }
  return out;
}

// Tries the scaling rules in a fixed order, and the first match decides. If none matches, or the
// property has no scale function, the effective value stays the tier value.
AbilityValue ability_value_resolve(const std::string& name, const Property& property, const AbilityTierValues& tiers,
                                   const StatMap& stats, double boons) {
  const double catalog_value = json_number(property.value);
  const double tier_value = value_or(tiers.values, name, catalog_value);
  // Tier bonuses add to the catalog's scale: 0.5 with a tier add of 0.3 gives 0.8.
  const double tier_scale =
      (property.scale_function ? json_number(property.scale_function->stat_scale) : 0) + value_or(tiers.scale_adds, name, 0);

  OutputRow row{name, tier_value, tier_value};
  if (property.scale_function) {
    ScaleFn f = *property.scale_function;
    // The scale is replaced in a local copy, so the general rule below sees the tier-adjusted
    // number while the catalog stays unchanged.
    f.stat_scale = finite_or_null(tier_scale);
    const std::optional<std::string>& type = f.specific_stat_scale_type;
    // Must be tested first, because a nonzero scale would otherwise fall to the additive rule.
    // Here the scale is a percentage on top of bullet damage: a tier value of 2, bullet damage of
    // 10 and scale of 50 give a base of 20, a factor of 1.5 and an effective value of 30.
    if (f.class_name == "scale_function_kinetic_carbine_damage" && type == "EWeaponPower") {
      const double bullet = stat_or(stats, "EBulletDamage", 0);
      row.base = tier_value * bullet;
      row.scale_factor = tier_scale / 100 + 1;
      row.effective = row.scale_factor * row.base;
      row.scale_stat = "EBulletDamage";
      row.scale_stat_value = bullet;
      row.multiplicative = true;
    } else if (tier_scale != 0 || std::isnan(tier_scale)) {
      const ScaleTerm term = buildlab_scale_function_kind(f, stats, boons);
      // Additive: a term with stat value 50 and factor 0.8 raises a tier value of 100 to 140.
      row.effective = term.scale_stat_value * term.scale_factor + tier_value;
      row.scale_stat = term.scale_stat;
      row.scale_stat_value = term.scale_stat_value;
      row.scale_factor = term.scale_factor;
      row.unmodeled = !term.modeled;
    } else if (type && stat_is_multiplicative(*type)) {
      // A missing stat counts as 1 and leaves the value unchanged; a stat of 1.25 turns 10 into
      // 12.5.
      const double m = stat_or(stats, *type, 1);
      row.effective = tier_value * m;
      row.scale_stat = *type;
      row.scale_factor = m;
      row.multiplicative = true;
    } else if (f.class_name == "scale_function_ability_charges") {
      // Extra charges are added one for one: 2 charges and a bonus of 1 give 3.
      const double charges = stat_or(stats, "EMaxChargesIncrease", 0);
      row.effective = tier_value + charges;
      row.scale_stat = "EMaxChargesIncrease";
      row.scale_stat_value = charges;
      row.scale_factor = 1;
    }
  }
  // The scale is left empty when there is no scale function, even if a tier adds one, because
  // nothing was scaled by it.
  DisplayValue display{row.effective, tier_value, catalog_value,
                       property.scale_function ? std::optional(tier_scale) : std::nullopt,
                       row.scale_stat.empty() ? std::nullopt : std::optional(row.scale_stat)};
  return {std::move(display), std::move(row)};
}

// `stats` must be the engine's finished stats, as the rows are computed from them directly. An
// ability at level 0 still gets its display values but no output rows.
std::vector<AbilityStatEntry> ability_stats_build(const std::vector<AbilityEntry>& entries, const StatMap& stats,
                                                  double boons) {
  std::vector<AbilityStatEntry> out;
  for (const AbilityEntry& entry : entries) {
    const Item& item = *entry.item;
    const AbilityTierValues tiers = buildlab_stat_scale_apply(item, entry.level);
    AbilityStatEntry stat{entry.slot, entry.class_name, item.name, item.ability_type.value_or(""), entry.level,
                          entry.raw_upgrade, entry.active, {}, {}};
    for (const auto& [name, property] : item.properties) {
      const bool conditional = conditionally_applied(property);
      const bool utility = utility_property(name, property);
      AbilityValue value = ability_value_resolve(name, property, tiers, stats, boons);
      // A property without a scale function reads as 0 here and so does not count as scaling.
      const double tier_scale = value.display.stat_scale_after_tier_mods.value_or(0);
      const double tier_value = value.display.value_after_tier_mods;
      stat.display.emplace(name, value.display);
      // NaN counts as not 0 in both tests.
      const bool scales = tier_scale != 0 || std::isnan(tier_scale);
      // A conditional or utility property whose tier value is 0 gets a row only if it scales.
      const bool shown = (conditional || utility) && (tier_value != 0 || std::isnan(tier_value));
      if (entry.level > 0 && (scales || shown)) {
        OutputRow& row = value.row;
        row.conditional = conditional;
        row.utility = utility;
        row.section = property.tooltip_section;
        stat.outputs.push_back(std::move(row));
      }
    }
    output_rows_sort_by_kind(stat.outputs);
    out.push_back(std::move(stat));
  }
  ability_entries_sort_by_slot(out);
  return out;
}

Json ability_stat_entry_json(const AbilityStatEntry& entry) {
  Json out = Json::object();
  out["slot"] = entry.slot;
  out["class_name"] = entry.class_name;
  out["name"] = entry.name;
  out["ability_type"] = entry.ability_type;
  out["level"] = entry.level;
  out["rawUpgrade"] = entry.raw_upgrade;
  out["active"] = entry.active;
  buildlab_item_row_to_json(out, entry.outputs);
  buildlab_ability_row_to_json(out, entry.display);
  // The first point brings no tier, so each flag lies one level higher than its number: level 3
  // reports t1Earned and t2Earned as true and t3Earned as false.
  out["t1Earned"] = entry.level > 1;
  out["t2Earned"] = entry.level > 2;
  out["t3Earned"] = entry.level > 3;
  return out;
}

}  // namespace qm::buildlab
