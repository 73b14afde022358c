/*
 * Works out what an item's scaled properties are worth at the player's present stats.
 * item_scale_rows needs a finished stat map, and stack counts in the same order as the items,
 * since it matches the two by position. Its entries then go one at a time through
 * item_stat_entry_json, which builds the objects for the reply.
 */
#include "buildlab/item_stats/item_stats.h"

#include "buildlab/engine/json_number.h"
#include "buildlab/engine/result_rows.h"
#include "buildlab/engine/scale.h"
#include "buildlab/engine/stack_limits.h"
#include "util/text.h"

namespace qm::buildlab {

std::vector<ItemStatEntry> item_scale_rows(const ItemList& items, std::span<const std::int32_t> stack_counts,
                                           const StatMap& stats, double boons) {
  std::vector<ItemStatEntry> entries;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = *items[i];
    if (item.properties.empty()) continue;
    const StackLimits limits = item_stack_limits(item);
    // An item past the end of the stack counts is taken as having one stack.
    const double stacks = i < stack_counts.size() ? stack_counts[i] : 1;
    ItemStatEntry entry{i, item.class_name, item.name, {}};
    for (const auto& [name, property] : item.properties) {
      if (!property.scale_function) continue;
      const ScaleTerm term = buildlab_scale_function_kind(*property.scale_function, stats, boons);
      // With a zero factor the stat adds nothing and effective would equal base, so no row is
      // made.
      if (term.scale_factor == 0) continue;
      const double value = json_number(property.value);
      const double base =
          to_lower_ascii(name).find("perstack") != std::string::npos ? per_stack_value(value, stacks, limits) : value;
      OutputRow& row = entry.outputs.emplace_back();
      row.key = name;
      row.base = base;
      // A base of 10 with a factor of 0.5 and a stat of 40 gives 0.5 * 40 + 10 = 30.
      row.effective = term.scale_factor * term.scale_stat_value + base;
      row.scale_stat = term.scale_stat;
      row.scale_stat_value = term.scale_stat_value;
      row.scale_factor = term.scale_factor;
      row.unmodeled = !term.modeled;
      row.section = property.tooltip_section;
    }
    if (entry.outputs.empty()) continue;
    output_rows_sort_by_key(entry.outputs);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Json item_stat_entry_json(const ItemStatEntry& entry) {
  Json outputs = Json::array();
  for (const OutputRow& row : entry.outputs) outputs.push_back(scaled_row_json(row, false));
  Json out = Json::object();
  out["slot"] = entry.slot;
  out["class_name"] = entry.class_name;
  out["name"] = entry.name;
  out["outputs"] = std::move(outputs);
  return out;
}

}  // namespace qm::buildlab
