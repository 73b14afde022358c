#pragma once
// Items' properties turned into per-stat sums and products, with a record of
// every named contribution so the interface can explain each figure.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "buildlab/catalog/heroes.h"
#include "buildlab/catalog/items.h"
#include "buildlab/engine/stat_table.h"
#include "util/json.h"

namespace qm::buildlab {

struct TrackerEntry {
  std::string source;     // who contributed: an item label, "Shop Bonus", ...
  double value = 0;       // for multiplicative kinds the percentage, not the factor
  std::string_view kind;  // "flat", "percentage", "multiplier_percentage_change", ...
  std::optional<double> resolved_flat;
};

// Stat key → its contributions in the order they were recorded.
using ModifierTracker = std::unordered_map<std::string, std::vector<TrackerEntry>, StatKeyHash, std::equal_to<>>;

inline constexpr std::string_view kKindFlat = "flat";
inline constexpr std::string_view kKindPercentage = "percentage";
inline constexpr std::string_view kKindMultiplier = "multiplier_percentage_change";

// Records nothing for an empty stat key or a value of 0 (NaN is recorded).
void modifier_tracker_add(ModifierTracker& tracker, std::string_view stat_key, std::string_view source, double value,
                          std::string_view kind, std::optional<double> resolved_flat = std::nullopt);

// v = the number of `value` (0 when absent) × multiplier; nothing when v is
// 0. The flat form adds v; the multiplier form multiplies by 1 − v/100.
void flat_contribution_add(StatMap& totals, ModifierTracker& tracker, std::string_view stat_key, std::string_view label,
                           const Json* value, double multiplier);
void multiplier_contribution_add(StatMap& totals, ModifierTracker& tracker, std::string_view stat_key,
                                 std::string_view label, const Json* value, double multiplier);

// The health `levels` boons add: levels × the hero's per-boon health.
double level_health_bonus(const Hero* hero, double levels);

// A contribution to barrier health, kept apart from the totals.
struct BarrierRow {
  std::string stat_key;
  std::string label;
  std::optional<ScaleFn> scale_function;
  double value = 0;
};

// A percentage of the hero's base health.
struct BaseHealthPercentEntry {
  double value = 0;
  std::string label;
};

struct ItemModifierTotals {
  std::vector<BarrierRow> barrier_rows;
  std::vector<BaseHealthPercentEntry> base_health_percent;
  StatMap flat;
  StatMap percentage;
  StatMap multiplier;  // 1 for every multiplicative stat, contributed or not
};

using ItemList = std::vector<std::shared_ptr<const Item>>;
using ItemPositions = std::unordered_set<std::size_t>;

// `active_items` and `stack_counts` are by position in `items`; a position
// past the stack list counts one stack. `health_fraction` is 0 to 1.
ItemModifierTotals buildlab_modifier_accumulate(const ItemList& items, const ItemPositions& active_items,
                                                std::span<const std::int32_t> stack_counts, double health_fraction,
                                                ModifierTracker& tracker);

// The item's name, else its class name, else "Item".
std::string item_label(const Item& item);

}  // namespace qm::buildlab
