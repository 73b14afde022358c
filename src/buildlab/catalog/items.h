#pragma once
// The items and abilities of the build-lab catalog, as the interface stores
// them: plain records, read once and never changed. Free values (a property's
// value, a weapon's figures, an upgrade's bonus) stay JSON; the stat engine
// decides how to read them.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/json.h"
#include "util/record_codec.h"

namespace qm::buildlab {

// Catalog maps keep no order; lookups are by exact key.
template <typename T>
using TextMap = std::unordered_map<std::string, T>;

// How a property's value grows with one of the hero's statistics.
struct ScaleFn {
  std::string class_name;
  std::optional<std::string> specific_stat_scale_type;
  Json stat_scale;
  std::optional<std::vector<std::string>> scaling_stats;
};

// One named property of an item.
struct Property {
  Json value;
  std::optional<std::string> provided_property_type;
  std::optional<ScaleFn> scale_function;
  std::optional<std::string> tooltip_section;
  std::optional<std::vector<std::string>> usage_flags;
};

// One property change within an upgrade tier.
struct PropertyUpgrade {
  std::string name;
  Json bonus;
  std::optional<std::string> upgrade_type;
  std::optional<std::string> scale_stat_filter;
};

// One upgrade tier of an item or ability.
struct AbilityUpgrade {
  std::vector<PropertyUpgrade> property_upgrades;
};

// One item or ability. `class_name` is the engine's class name, under which
// the item is found by name and, through its string token, by game ids.
struct Item {
  std::int64_t id = 0;
  std::string name;
  std::string class_name;
  std::optional<double> cost;
  std::optional<std::string> item_slot_type;
  TextMap<Property> properties;
  std::optional<Json> weapon_info;
  std::optional<std::string> ability_type;
  std::vector<AbilityUpgrade> upgrades;
};

const record::Codec& codec_for(record::Tag<ScaleFn>);
const record::Codec& codec_for(record::Tag<Property>);
const record::Codec& codec_for(record::Tag<PropertyUpgrade>);
const record::Codec& codec_for(record::Tag<AbilityUpgrade>);
const record::Codec& codec_for(record::Tag<Item>);

}  // namespace qm::buildlab
