#pragma once
// A hero's four abilities at the tiers the player bought: before the stat
// engine runs, their conditionally applied properties as extra items; after
// it, every property's value and how it scales with the finished stats.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "buildlab/catalog/catalog_index.h"
#include "buildlab/engine/modifier_accumulate.h"
#include "buildlab/engine/result_rows.h"
#include "buildlab/engine/scale.h"
#include "buildlab/engine/stat_table.h"

namespace qm::buildlab {

// One live ability upgrade state as the game reports it.
struct AbilityUpgradeState {
  std::int32_t item_id = 0;  // the string token of the ability's class name
  std::uint32_t level = 0;   // points spent, 0 to 4
  std::uint32_t raw_upgrade = 0;
};

struct AbilityEntry {
  std::string class_name;
  std::shared_ptr<const Item> item;
  std::int32_t slot = 0;  // 1 to 4
  std::int32_t level = 0;
  std::uint32_t raw_upgrade = 0;
  bool active = false;
};

struct AbilityPseudoItems {
  ItemList items;
  ItemPositions active;
};

struct AbilityStatEntry {
  std::int32_t slot = 0;
  std::string class_name;
  std::string name;
  std::string ability_type;
  std::int32_t level = 0;
  std::uint32_t raw_upgrade = 0;
  bool active = false;
  std::vector<OutputRow> outputs;
  std::unordered_map<std::string, DisplayValue> display;
};

// What one property comes to at the bought tiers.
struct AbilityValue {
  DisplayValue display;
  OutputRow row;
};

std::vector<AbilityEntry> ability_entries_resolve(const Hero& hero, const CatalogIndex& catalog,
                                                  std::span<const AbilityUpgradeState> states,
                                                  const std::unordered_set<std::string>& timed_sources);

AbilityPseudoItems ability_pseudo_items_build(const std::vector<AbilityEntry>& entries);

std::vector<AbilityStatEntry> ability_stats_build(const std::vector<AbilityEntry>& entries, const StatMap& stats,
                                                  double boons);

AbilityValue ability_value_resolve(const std::string& name, const Property& property, const AbilityTierValues& tiers,
                                   const StatMap& stats, double boons);

Json ability_stat_entry_json(const AbilityStatEntry& entry);

}  // namespace qm::buildlab
