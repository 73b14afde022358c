#pragma once
// The properties of the player's items that grow with one of the player's
// stats, per item: the property's value (per-stack ones grown by the item's
// stacks within its limits), the stat, its value, the factor and the result.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "buildlab/engine/modifier_accumulate.h"
#include "buildlab/engine/result_rows.h"
#include "buildlab/engine/stat_table.h"
#include "util/json.h"

namespace qm::buildlab {

struct ItemStatEntry {
  std::size_t slot = 0;  // the position among the matched items, not a game slot
  std::string class_name;
  std::string name;
  std::vector<OutputRow> outputs;  // by key bytes; no kinds of their own
};

// Items without a scaled property get no entry.
std::vector<ItemStatEntry> item_scale_rows(const ItemList& items, std::span<const std::int32_t> stack_counts,
                                           const StatMap& stats, double boons);

Json item_stat_entry_json(const ItemStatEntry& entry);

}  // namespace qm::buildlab
