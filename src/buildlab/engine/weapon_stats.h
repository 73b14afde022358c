#pragma once
// One player's stat sheet: every stat of the table (and the weapon figures
// derived from them) with the named contributions behind each figure.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "buildlab/catalog/heroes.h"
#include "buildlab/engine/modifier_accumulate.h"
#include "buildlab/engine/scale.h"
#include "buildlab/engine/stat_table.h"

namespace qm::buildlab {

// Gold spent per shop category.
struct GoldSpent {
  double weapon = 0;
  double vitality = 0;
  double spirit = 0;
};

// Everything one computation reads; nothing of it is changed.
struct HeroStatInput {
  ItemList items;
  ItemPositions active_items;
  std::vector<std::int32_t> stack_counts;  // by item position
  ItemList ability_items;                  // the abilities' conditional properties as pseudo-items
  ItemPositions active_ability_items;
  GoldSpent gold_spent;
  std::vector<StatBonusEntry> stat_bonuses;  // golden statues, pickups
  std::shared_ptr<const Hero> hero;
  std::optional<Json> weapon_info;  // of the hero's primary weapon
  double boons = 0;
  std::optional<CostBonuses> cost_bonuses;
  double health_fraction = 1;
};

struct HeroStatSheet {
  StatMap stats;  // every key of the table, the derived keys, and any key a starting stat names
  ModifierTracker tracker;
};

// Engine units per second in one metre per second.
inline constexpr double kUnitsPerMetre = 39.35599284436494;
// Weapons never fire faster than this many rounds a second.
inline constexpr double kMaxRoundsPerSecond = 50;

HeroStatSheet buildlab_weapon_stats(const HeroStatInput& input);

}  // namespace qm::buildlab
