#pragma once
// The JSON forms of the build-lab reply's repeated records, and the number
// rule every figure follows: a finite float is a float (2.0, never 2), NaN
// and the infinities are null.
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/json.h"

namespace qm::buildlab {

Json figure_json(double figure);

// A named figure added to an object under construction.
void json_field_number(Json& object, std::string_view key, double figure);
// A map entry (its key copied) added to an object under construction.
void json_entry_number(Json& object, std::string_view key, double figure);

// One row of an ability's property breakdown.
struct OutputRow {
  std::string key;
  double base = 0;
  double effective = 0;
  std::string scale_stat;
  double scale_stat_value = 0;
  double scale_factor = 0;
  bool multiplicative = false;
  bool unmodeled = false;
  bool conditional = false;
  bool utility = false;
  std::optional<std::string> section;
};

// One named value of an ability's display.
struct DisplayValue {
  double final_value = 0;
  double value_after_tier_mods = 0;
  double original_base_value = 0;
  std::optional<double> stat_scale_after_tier_mods;
  std::optional<std::string> scale_stat;
};

Json output_row_json(const OutputRow& row);
// The same row without "multiplicative", "conditional" and "utility" unless
// `with_kinds`: an item's scaled rows have none of them.
Json scaled_row_json(const OutputRow& row, bool with_kinds);
Json display_value_json(const DisplayValue& value);

// Adds "outputs": the rows in list order.
void buildlab_item_row_to_json(Json& object, const std::vector<OutputRow>& rows);
// Adds "display": one member per value name, in the map's own order.
void buildlab_ability_row_to_json(Json& object, const std::unordered_map<std::string, DisplayValue>& display);

// Two decimals, halves away from zero: 0.125 → 0.13, 1.005 → 1 (its
// product with 100 lies just below 100.5).
double stat_value_round(double figure);

// {"statKey": key, "value": the figure to two decimals}, by ascending key bytes.
inline auto buildlab_stat_rows(const std::map<std::string, double>& figures) {
  return figures | std::views::transform([](const auto& entry) {
           Json row = Json::object();
           row["statKey"] = entry.first;
           json_field_number(row, "value", stat_value_round(entry.second));
           return row;
         });
}

}  // namespace qm::buildlab
