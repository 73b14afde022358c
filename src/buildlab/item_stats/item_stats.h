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
#include "buildlab/engine/stat_table.h"
#include "util/json.h"

namespace qm::buildlab {

struct ItemScaleRow {
  std::string key;
  double base = 0;
  double effective = 0;
  std::string scale_stat;
  double scale_stat_value = 0;
  double scale_factor = 0;
  bool unmodeled = false;
  std::optional<std::string> section;
};

struct ItemStatEntry {
  std::size_t slot = 0;  // the position among the matched items, not a game slot
  std::string class_name;
  std::string name;
  std::vector<ItemScaleRow> outputs;  // by key bytes
};

// Items without a scaled property get no entry.
std::vector<ItemStatEntry> item_scale_rows(const ItemList& items, std::span<const std::int32_t> stack_counts,
                                           const StatMap& stats, double boons);

Json item_stat_entry_json(const ItemStatEntry& entry);

}  // namespace qm::buildlab
