/*
 * Reads an item's stack limits from its properties and applies them to a per-stack value, bounding
 * first the count and then the product.
 */
#include "buildlab/engine/stack_limits.h"

#include <cmath>
#include <string_view>

#include "buildlab/engine/json_number.h"

namespace qm::buildlab {

StackLimits item_stack_limits(const Item& item) {
  StackLimits limits;
  const std::string* cap_name = nullptr;
  for (const auto& [name, property] : item.properties) {
    if (name == "MaxStacks") {
      limits.max_stacks = json_number(property.value);
      continue;
    }
    if (name.size() < 6 || !name.starts_with("Max") || !name.ends_with("Stacks")) continue;
    const double cap = json_number(property.value);
    // Zero caps never compete, and a name that sorts lower yields to the one already held.
    if (cap == 0 || (cap_name && name < *cap_name)) continue;
    limits.stack_cap = cap;
    cap_name = &name;
  }
  return limits;
}

double per_stack_value(double value, double stacks, const StackLimits& limits) {
  const double count = limits.max_stacks > 0 && limits.max_stacks < stacks ? limits.max_stacks : stacks;
  double grown = value * count;
  // The cap bounds the magnitude and keeps the sign: -3 × 10 with a cap of 20 gives -20.
  if (limits.stack_cap > 0 && std::abs(grown) > limits.stack_cap) grown = std::copysign(limits.stack_cap, grown);
  return grown;
}

}  // namespace qm::buildlab
