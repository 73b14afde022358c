#pragma once
// How far an item's per-stack properties grow: "MaxStacks" bounds the
// stack count, and a cap property ("MaxBonusStacks" and the like: a name
// that begins with "Max" and ends with "Stacks") bounds the grown value.
#include <cstdint>

#include "buildlab/catalog/items.h"

namespace qm::buildlab {

struct StackLimits {
  double max_stacks = 0;  // 0: the count is not bounded
  double stack_cap = 0;   // 0: the value is not bounded
};

// An item may carry several cap properties. The property map keeps no
// order, so the cap is the one whose name sorts last by bytes: the same
// cap in every computation and in every process.
StackLimits item_stack_limits(const Item& item);

// `value` for `stacks` stacks within the limits.
double per_stack_value(double value, double stacks, const StackLimits& limits);

}  // namespace qm::buildlab
