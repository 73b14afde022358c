#pragma once
// One player's build-lab sheet: the catalog and the player's live state
// (items, level, health, modifiers, ability upgrades, stat-viewer values)
// turned into every stat with its contributions, the item conditions, the
// statues, the scaled item rows and the abilities. Pure: it never fails,
// never logs and keeps nothing between calls.
#include <span>
#include <string>
#include <vector>

#include "buildlab/ability_stats/ability_stats.h"
#include "buildlab/catalog/catalog_index.h"
#include "reader/roster/live_snapshot.h"
#include "util/json.h"

namespace qm::buildlab {

// One live stat-viewer value: a modifier-value name and its figure.
struct StatViewerValue {
  std::string value_type;
  double value = 0;
  std::uint32_t source_modifier_id = 0;
};

// {"stats", "breakdown", "resolved", "buildMods", "statues", "itemStats",
// "abilityStats"}.
Json buildlab_surface_compute(const reader::LivePlayer& player, std::span<const AbilityUpgradeState> upgrades,
                              std::span<const StatViewerValue> stat_viewer, const CatalogIndex& catalog);

// The boons a hero has earned by `level`.
double buildlab_boon_count(const Hero* hero, std::int32_t level);

}  // namespace qm::buildlab
