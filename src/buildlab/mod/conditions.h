#pragma once
// The properties of an item that hold only under a condition (above or
// below the item's health threshold, or while its conditional effect is in
// force), as the interface shows them at the player's current health.
#include <span>
#include <string>
#include <vector>

#include "buildlab/engine/modifier_accumulate.h"
#include "util/json.h"

namespace qm::buildlab {

struct ConditionRow {
  std::string label;  // "BonusFireRate" reads "bonus fire rate"
  Json value;         // as the catalog stores it
  bool scales = false;
  bool conditional = false;
  bool active = false;
};

// The rows of one item at `health_fraction` (0 to 1): unconditional rows
// first, each group in the property map's order.
std::vector<ConditionRow> buildlab_health_threshold(const Item& item, double health_fraction);

// [{"label", "value", "scales", "conditional", "active"}, …]
Json buildlab_scale_row_to_json(const std::vector<ConditionRow>& rows);

// One {"source", "name", "provided"} group per item with conditions and at
// least one row, in item order.
Json buildlab_condition_rows(const ItemList& items, double health_fraction);

// "BonusFireRate" → "bonus fire rate", "Max_Charges" → "max charges".
std::string condition_label(std::string_view name);

}  // namespace qm::buildlab
