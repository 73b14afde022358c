#pragma once
// Item properties the catalog names differently from the stat they feed:
// by item class and property name first, then by property name alone.
#include <optional>
#include <string_view>

namespace qm::buildlab {

struct ModifierOverride {
  std::string_view modifier;  // empty: the property is dropped
  bool only_when_on = false;  // applies while the item is active or stacking
};

// Items of one of the overriding classes look only at that class's rows;
// others at the rows by property name.
std::optional<ModifierOverride> modifier_override_find(std::string_view class_name, std::string_view property);

}  // namespace qm::buildlab
