#pragma once
// The small pieces every build-lab computation leans on: which stat scales a
// property and by how much, an ability's bought upgrade tiers applied to its
// property values, the live stat-viewer values as named bonuses, and the
// stable orders of the reply's lists. Pure; nothing here fails.
#include <algorithm>
#include <cstdint>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "buildlab/catalog/items.h"
#include "buildlab/engine/stat_table.h"

namespace qm::buildlab {

// The amount a scaled property gains is scale_stat_value × scale_factor.
struct ScaleTerm {
  std::string scale_stat;  // empty when nothing names one
  double scale_stat_value = 0;
  double scale_factor = 0;
  bool modeled = true;  // false: the engine does not apply this scaling
};

// `stats` are the caller's current totals; `boons` the boons earned.
ScaleTerm buildlab_scale_function_kind(const ScaleFn& scale, const StatMap& stats, double boons);

struct AbilityTierValues {
  TextMap<double> values;      // every property, after the applied tiers
  TextMap<double> scale_adds;  // per property, the summed "EAddToScale" bonuses
};

// Levels 2, 3 and 4 apply the first one, two and three upgrade tiers.
AbilityTierValues buildlab_stat_scale_apply(const Item& ability, std::int32_t level);

// One named extra bonus to a stat, in the stat's own unit.
struct StatBonusEntry {
  std::string stat_key;
  std::string label;
  double value = 0;
};

// One live stat-viewer value: a modifier-value name and its figure.
using StatViewerEntry = std::pair<std::string, double>;

inline constexpr std::string_view kGoldenStatuesLabel = "Golden Statues";

// The values that feed a stat, as "Golden Statues" bonuses, in input order;
// zeros and names that feed nothing are dropped. Lazy: a value is looked at
// only when drawn.
inline auto golden_statue_rows(std::span<const StatViewerEntry> values) {
  return values | std::views::filter([](const StatViewerEntry& entry) {
           return entry.second != 0 && stat_key_for_modifier(entry.first).has_value();
         }) |
         std::views::transform([](const StatViewerEntry& entry) {
           return StatBonusEntry{std::string(*stat_key_for_modifier(entry.first)), std::string(kGoldenStatuesLabel),
                                 entry.second};
         });
}

// Stable orders of the reply's lists; keys compare as bytes.
template <typename Row>
void output_rows_sort_by_key(std::vector<Row>& rows) {
  std::ranges::stable_sort(rows, {}, [](const Row& row) -> std::string_view { return row.key; });
}

template <typename Entry>
void ability_entries_sort_by_slot(std::vector<Entry>& entries) {
  std::ranges::stable_sort(entries, {}, [](const Entry& entry) { return entry.slot; });
}

// Non-utility before utility, then unconditional before conditional, then key.
template <typename Row>
void output_rows_sort_by_kind(std::vector<Row>& rows) {
  std::ranges::stable_sort(
      rows, {}, [](const Row& row) { return std::tuple(row.utility, row.conditional, std::string_view(row.key)); });
}

}  // namespace qm::buildlab
