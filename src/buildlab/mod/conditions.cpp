/*
 * Decides which of an item's properties hold at the player's health and turns them into labelled
 * rows. buildlab_condition_rows picks the items worth showing, has buildlab_health_threshold judge
 * their properties, and wraps the rows as JSON. Health comes in as a fraction, but thresholds are
 * compared as percentages. Nothing is kept between calls, so a change in health means computing
 * the rows again.
 */
#include "buildlab/mod/conditions.h"

#include <algorithm>

#include "buildlab/engine/json_number.h"
#include "util/text.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kThreshold = "HealthThreshold";
constexpr std::string_view kConditionallyApplied = "ConditionallyApplied";

bool flagged_conditional(const Property& p) {
  return p.usage_flags && std::ranges::find(*p.usage_flags, kConditionallyApplied) != p.usage_flags->end();
}

bool below_threshold_name(std::string_view name) { return to_lower_ascii(name).ends_with("belowthreshold"); }

bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string condition_label(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_') {
      out += ' ';
    } else if (c >= 'A' && c <= 'Z') {
      // The space goes in only after a lower-case letter or digit, so "Max_Charges" gets one
      // space, not two, and a run of capitals stays together: "MaxHP" gives "max hp".
      if (i > 0 && lower_or_digit(name[i - 1])) out += ' ';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<ConditionRow> buildlab_health_threshold(const Item& item, double health_fraction) {
  const auto threshold_entry = item.properties.find(std::string(kThreshold));
  const double threshold = threshold_entry == item.properties.end() ? 0 : json_number(threshold_entry->second.value);
  const double health_percent = health_fraction * 100;
  const bool above = threshold == 0 || threshold <= health_percent;
  // A missing or zero threshold leaves the above-rows active at any health and makes the
  // below-rows switch at 50 percent. With a threshold of 50 and a health fraction of 0.5, the
  // above-rows are active (50 <= 50) and the below-rows are not (50 < 50 fails).
  const double effective_threshold = threshold == 0 ? 50 : threshold;

  std::vector<ConditionRow> rows;
  for (const auto& [name, property] : item.properties) {
    const bool conditional = flagged_conditional(property) || property.tooltip_section == "conditional";
    if (!conditional && !property.provided_property_type) continue;
    // A zero value is kept when it scales, because its stat can still make the result non-zero.
    if (json_number(property.value) == 0 && !property.scale_function) continue;
    bool active = true;
    if (conditional) active = below_threshold_name(name) ? health_percent < effective_threshold : above;
    rows.push_back({condition_label(name), property.value, property.scale_function.has_value(), conditional, active});
  }
  // false sorts before true, and stability keeps the map's order within both groups.
  std::ranges::stable_sort(rows, {}, &ConditionRow::conditional);
  return rows;
}

Json buildlab_scale_row_to_json(const std::vector<ConditionRow>& rows) {
  Json out = Json::array();
  for (const ConditionRow& row : rows)
    out.push_back({{"label", row.label},
                   {"value", row.value},
                   {"scales", row.scales},
                   {"conditional", row.conditional},
                   {"active", row.active}});
  return out;
}

Json buildlab_condition_rows(const ItemList& items, double health_fraction) {
  Json groups = Json::array();
  for (const auto& item : items) {
    if (item->properties.empty()) continue;
    const bool has_threshold = item->properties.contains(std::string(kThreshold));
    bool has_below = false, has_conditional = false;
    for (const auto& [name, property] : item->properties) {
      has_below = has_below || below_threshold_name(name);
      has_conditional = has_conditional || flagged_conditional(property);
    }
    // A below-threshold name qualifies the item by itself; a flagged property does so only beside
    // a HealthThreshold property.
    if (!has_below && !(has_conditional && has_threshold)) continue;
    const auto rows = buildlab_health_threshold(*item, health_fraction);
    if (rows.empty()) continue;
    groups.push_back({{"source", item->class_name}, {"name", item->name}, {"provided", buildlab_scale_row_to_json(rows)}});
  }
  return groups;
}

}  // namespace qm::buildlab
