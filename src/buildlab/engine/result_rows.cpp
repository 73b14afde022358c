/*
 * Turns breakdown rows and display values into JSON objects. The two builders near the end call
 * the record functions per element, and those send their figures through json_field_number to
 * figure_json, so the rule for non-finite numbers sits in one place.
 */
#include "buildlab/engine/result_rows.h"

#include <cmath>

namespace qm::buildlab {

// JSON has no spelling for NaN or infinity, so such a figure becomes null and its member stays
// present.
Json figure_json(double figure) { return std::isfinite(figure) ? Json(figure) : Json(nullptr); }

void json_field_number(Json& object, std::string_view key, double figure) {
  object[std::string(key)] = figure_json(figure);
}

void json_entry_number(Json& object, std::string_view key, double figure) { json_field_number(object, key, figure); }

Json output_row_json(const OutputRow& row) { return scaled_row_json(row, true); }

Json scaled_row_json(const OutputRow& row, bool with_kinds) {
  Json out = Json::object();
  out["key"] = row.key;
  json_field_number(out, "base", row.base);
  json_field_number(out, "effective", row.effective);
  out["scaleStat"] = row.scale_stat;
  json_field_number(out, "scaleStatValue", row.scale_stat_value);
  json_field_number(out, "scaleFactor", row.scale_factor);
  if (with_kinds) out["multiplicative"] = row.multiplicative;
  out["unmodeled"] = row.unmodeled;
  if (with_kinds) {
    out["conditional"] = row.conditional;
    out["utility"] = row.utility;
  }
  // An unset section leaves the member out, unlike a NaN figure, which is present as null.
  if (row.section) out["section"] = *row.section;
  return out;
}

Json display_value_json(const DisplayValue& value) {
  Json out = Json::object();
  json_field_number(out, "finalValue", value.final_value);
  json_field_number(out, "valueAfterTierMods", value.value_after_tier_mods);
  json_field_number(out, "originalBaseValue", value.original_base_value);
  if (value.stat_scale_after_tier_mods)
    json_field_number(out, "statScaleAfterTierMods", *value.stat_scale_after_tier_mods);
  if (value.scale_stat) out["scaleStat"] = *value.scale_stat;
  return out;
}

// Replaces an "outputs" member already there; an empty list gives an empty array, not a missing
// member.
void buildlab_item_row_to_json(Json& object, const std::vector<OutputRow>& rows) {
  Json outputs = Json::array();
  for (const OutputRow& row : rows) outputs.push_back(output_row_json(row));
  object["outputs"] = std::move(outputs);
}

void buildlab_ability_row_to_json(Json& object, const std::unordered_map<std::string, DisplayValue>& display) {
  Json members = Json::object();
  for (const auto& [name, value] : display) members[name] = display_value_json(value);
  object["display"] = std::move(members);
}

// The rule is symmetric in sign: -0.125 becomes -12.5, rounds to -13 and returns as -0.13.
double stat_value_round(double figure) { return std::round(figure * 100) / 100; }

}  // namespace qm::buildlab
