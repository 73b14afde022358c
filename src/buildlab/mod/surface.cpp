/*
 * Builds the whole JSON reply for one player from the live state and the catalog.
 * buildlab_surface_compute matches the held items to catalog items, derives stacks, gold, boons,
 * bonuses and ability pseudo-items from them and the hero, and feeds all of it to the stat
 * computation. That computation may run twice, because the health fraction depends on the maximum
 * health it yields. The final sheet then drives the item and ability rows, while the condition
 * rows use the same health fraction. The helpers above it each prepare one input or one section of
 * the reply and share no state.
 */
#include "buildlab/mod/surface.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "buildlab/engine/result_rows.h"
#include "buildlab/engine/weapon_stats.h"
#include "buildlab/item_stats/item_stats.h"
#include "buildlab/mod/conditions.h"
#include "buildlab/modifier_tracker/modifier_tracker.h"

namespace qm::buildlab {
namespace {

// The spacing of doubles just above 1, so in effect only a fraction equal to 1 up to rounding
// counts as full health.
constexpr double kHealthTolerance = 2.220446049250313e-16;

// The primary weapon entry is either an object that carries its own weapon_info or a string naming
// a catalog item by class. Any other form, or a name the catalog lacks, gives no weapon info.
std::optional<Json> weapon_info_of(const Hero& hero, const CatalogIndex& catalog) {
  const auto weapon = hero.items.find("weapon_primary");
  if (weapon == hero.items.end()) return std::nullopt;
  if (weapon->second.is_object()) {
    const auto info = weapon->second.find("weapon_info");
    return info == weapon->second.end() ? std::nullopt : std::optional<Json>(*info);
  }
  if (!weapon->second.is_string()) return std::nullopt;
  const auto item = catalog.items_by_class.find(weapon->second.get<std::string>());
  return item == catalog.items_by_class.end() ? std::nullopt : item->second->weapon_info;
}

GoldSpent gold_spent_of(const ItemList& items) {
  GoldSpent gold;
  for (const auto& item : items) {
    // Items without a cost or slot type add nothing, and neither do slot types other than the
    // three below.
    if (!item->cost || !item->item_slot_type) continue;
    const std::string& type = *item->item_slot_type;
    if (type == "weapon") gold.weapon += *item->cost;
    else if (type == "vitality") gold.vitality += *item->cost;
    else if (type == "spirit") gold.spirit += *item->cost;
  }
  return gold;
}

std::vector<StatBonusEntry> stat_bonuses_of(std::span<const StatViewerValue> stat_viewer,
                                            std::span<const reader::LiveModifier> modifiers) {
  // Live modifiers are read only when the stat viewer gave no values, so the two sources are never
  // added together.
  if (stat_viewer.empty()) return pickup_bonuses_parse(modifiers);
  std::vector<StatViewerEntry> values;
  values.reserve(stat_viewer.size());
  for (const StatViewerValue& v : stat_viewer) values.emplace_back(v.value_type, v.value);
  std::vector<StatBonusEntry> bonuses;
  for (StatBonusEntry entry : golden_statue_rows(values)) bonuses.push_back(std::move(entry));
  return bonuses;
}

Json stats_json(const StatMap& stats) {
  Json out = Json::object();
  for (const auto& [key, figure] : stats) json_entry_number(out, key, figure);
  return out;
}

Json breakdown_json(const ModifierTracker& tracker) {
  Json out = Json::object();
  for (const auto& [key, entries] : tracker) {
    Json list = Json::array();
    for (const TrackerEntry& entry : entries) {
      Json row = Json::object();
      row["source"] = entry.source;
      json_field_number(row, "value", entry.value);
      row["kind"] = std::string(entry.kind);
      // resolvedFlat appears only on entries that have one, so a reader of the reply must allow
      // for its absence.
      if (entry.resolved_flat) json_field_number(row, "resolvedFlat", *entry.resolved_flat);
      list.push_back(std::move(row));
    }
    out[key] = std::move(list);
  }
  return out;
}

// Token → the item's conditions at this health, once per token.
Json resolved_json(std::span<const reader::LiveModifier> modifiers, const CatalogIndex& catalog, double health) {
  Json out = Json::object();
  for (const reader::LiveModifier& m : modifiers) {
    if (m.source_token == 0) continue;
    const std::string key = std::to_string(m.source_token);
    // A token seen before is skipped: its rows depend only on the item and the health, so a repeat
    // would give the same result.
    if (out.contains(key)) continue;
    const auto item = catalog.items_by_token.find(m.source_token);
    if (item == catalog.items_by_token.end()) continue;
    out[key] = {{"name", item->second->name},
                {"provided", buildlab_scale_row_to_json(buildlab_health_threshold(*item->second, health))}};
  }
  return out;
}

Json statues_json(std::span<const StatViewerValue> stat_viewer) {
  // Values whose types map to the same stat key are summed before rows are built, so 5 and 7 on
  // one key enter as 12. Types without a key are dropped.
  std::map<std::string, double> sums;
  for (const StatViewerValue& v : stat_viewer)
    if (const auto key = stat_key_for_modifier(v.value_type)) sums[std::string(*key)] += v.value;
  Json out = Json::array();
  for (Json row : buildlab_stat_rows(sums)) out.push_back(std::move(row));
  return out;
}

}  // namespace

double buildlab_boon_count(const Hero* hero, std::int32_t level) {
  if (level < 1 || hero == nullptr || hero->level_info.empty()) return 0;
  double per_boon = 1;
  if (const auto member = hero->standard_level_up_upgrades.find("MODIFIER_VALUE_BOON_COUNT");
      member != hero->standard_level_up_upgrades.end() && member->second.is_number()) {
    const double value = member->second.get<double>();
    // A stored zero is treated like a missing entry and leaves one boon per level-up.
    if (value != 0 || std::isnan(value)) per_boon = value;
  }
  double boons = 0;
  // Counting starts at level 2, as level 1 is reached without a level-up. At level 4, with the
  // standard upgrade on levels 2 and 4 only and one boon each, the result is 2.
  for (std::int32_t l = 2; l <= level; ++l) {
    const auto info = hero->level_info.find(std::to_string(l));
    if (info != hero->level_info.end() && info->second.use_standard_upgrade) boons += per_boon;
  }
  return boons;
}

Json buildlab_surface_compute(const reader::LivePlayer& player, std::span<const AbilityUpgradeState> upgrades,
                              std::span<const StatViewerValue> stat_viewer, const CatalogIndex& catalog) {
  HeroStatInput input;
  if (const auto hero = catalog.heroes_by_id.find(player.hero_id); hero != catalog.heroes_by_id.end()) {
    input.hero = hero->second;
    input.weapon_info = weapon_info_of(*input.hero, catalog);
    input.cost_bonuses = input.hero->cost_bonuses;
  }
  // Held items the catalog lacks are dropped here, so positions in input.items can differ from
  // those in player.items. The active items, stack counts and item rows all refer to input.items,
  // which must therefore be complete before item_live_state runs and keep its order afterwards.
  for (const reader::LiveItem& held : player.items)
    if (const auto item = catalog.items_by_class.find(held.name); item != catalog.items_by_class.end())
      input.items.push_back(item->second);
  const LiveModifierState live = live_modifier_track(player.modifiers);
  ItemLiveState item_state = item_live_state(input.items, live);
  input.active_items = std::move(item_state.active_items);
  input.stack_counts = std::move(item_state.stack_counts);
  input.gold_spent = gold_spent_of(input.items);
  input.boons = buildlab_boon_count(input.hero.get(), player.level);
  input.stat_bonuses = stat_bonuses_of(stat_viewer, player.modifiers);

  std::vector<AbilityEntry> abilities;
  if (input.hero) {
    abilities = ability_entries_resolve(*input.hero, catalog, upgrades, live.timed_sources);
    AbilityPseudoItems pseudo = ability_pseudo_items_build(abilities);
    input.ability_items = std::move(pseudo.items);
    input.active_ability_items = std::move(pseudo.active);
  }

  // The first run assumes full health because the maximum is not known yet. With 600 health and a
  // computed EMaxHealth of 1200 the fraction is 0.5, and the sheet is computed again with it.
  // Health or a maximum that is not above zero counts as full. The fraction is not derived anew
  // from the second sheet.
  input.health_fraction = 1;
  HeroStatSheet sheet = buildlab_weapon_stats(input);
  const auto max_health = sheet.stats.find("EMaxHealth");
  const double max = max_health == sheet.stats.end() ? 0 : max_health->second;
  const double health = player.health > 0 && max > 0 ? player.health / max : 1;
  if (!(std::abs(health - 1) < kHealthTolerance)) {
    input.health_fraction = health;
    sheet = buildlab_weapon_stats(input);
  }

  // Ability and item rows read sheet.stats, so they have to come after the possible second run.
  Json abilities_json = Json::array();
  for (const AbilityStatEntry& entry : ability_stats_build(abilities, sheet.stats, input.boons))
    abilities_json.push_back(ability_stat_entry_json(entry));
  Json items_json = Json::array();
  for (const ItemStatEntry& entry : item_scale_rows(input.items, input.stack_counts, sheet.stats, input.boons))
    items_json.push_back(item_stat_entry_json(entry));

  Json reply = Json::object();
  reply["stats"] = stats_json(sheet.stats);
  reply["breakdown"] = breakdown_json(sheet.tracker);
  reply["resolved"] = resolved_json(player.modifiers, catalog, health);
  reply["buildMods"] = buildlab_condition_rows(input.items, health);
  reply["statues"] = statues_json(stat_viewer);
  reply["itemStats"] = std::move(items_json);
  reply["abilityStats"] = std::move(abilities_json);
  return reply;
}

}  // namespace qm::buildlab
