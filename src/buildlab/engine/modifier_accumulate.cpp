/*
 * Walks the items by position and sends each property through the same steps: health gate, stack
 * scaling, overrides, then the lookup of the stat its modifier feeds. What survives goes into a
 * product, a percentage sum or a flat sum, and the tracker gets a matching entry for values other
 * than 0. Barrier health and base-health percentages leave this path early and are returned as
 * separate rows without a tracker entry. The contribution helpers at the end let other sources add
 * to the same kind of totals under the same tracking.
 */
#include "buildlab/engine/modifier_accumulate.h"

#include <fmt/format.h>

#include <cmath>

#include "buildlab/engine/json_number.h"
#include "buildlab/engine/modifier_overrides.h"
#include "buildlab/engine/stack_limits.h"
#include "util/text.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kBaseHealthPercent = "MODIFIER_VALUE_BASE_HEALTH_PERCENT";
constexpr std::string_view kTechPowerPercent = "MODIFIER_VALUE_TECH_POWER_PERCENT";
constexpr std::string_view kBarrierHealth = "EBarrierHealth";

// `initial` takes effect only when the key is new, so callers pass the neutral value: 0 for a sum,
// 1 for a product.
double& created_at(StatMap& totals, std::string_view key, double initial) {
  return totals.try_emplace(std::string(key), initial).first->second;
}

const Property* property_named(const Item& item, const std::string& name) {
  const auto found = item.properties.find(name);
  return found == item.properties.end() ? nullptr : &found->second;
}

// A missing property and one whose value does not read as a number both give 0.
double property_number(const Item& item, const std::string& name) {
  const Property* property = property_named(item, name);
  return property ? json_number(property->value) : 0;
}

bool flagged(const Property& property, std::string_view flag) {
  return property.usage_flags && std::ranges::find(*property.usage_flags, flag) != property.usage_flags->end();
}

// What one item brings to every one of its properties.
struct ItemFacts {
  bool active = false;
  double threshold = 0;
  // Stands in for a missing or zero HealthThreshold, but only for names ending in
  // "belowthreshold"; `threshold` keeps the 0 so that the gate can tell none was given.
  double effective_threshold = 50;
  double max_stacks = 0;
  double stack_cap = 0;  // a cap other than MaxStacks ("MaxBonusStacks"), 0 when none
  double stacks = 1;
  double health_percent = 100;
};

ItemFacts item_facts(const Item& item, std::size_t position, const ItemPositions& active_items,
                     std::span<const std::int32_t> stack_counts, double health_fraction) {
  ItemFacts facts;
  facts.active = active_items.contains(position);
  facts.threshold = property_number(item, "HealthThreshold");
  facts.effective_threshold = facts.threshold == 0 ? 50 : facts.threshold;
  const StackLimits limits = item_stack_limits(item);
  facts.max_stacks = limits.max_stacks;
  facts.stack_cap = limits.stack_cap;
  facts.stacks = position < stack_counts.size() ? stack_counts[position] : 1;
  facts.health_percent = health_fraction * 100;
  return facts;
}

// One property on its way to a stat.
struct Contribution {
  // May view the property's own string, so a Contribution must not outlive the item.
  std::string_view modifier;
  double value = 0;
  bool per_stack = false;
  double count = 1;
};

// Whether the property holds at this health; `passed_above` is set when a
// conditional property holds because health is at or above the threshold.
bool threshold_gate(const ItemFacts& facts, bool conditional, bool below, bool& passed_above) {
  // With a threshold of 40 and health at 35 percent, a conditional property passes if its name
  // ends in "belowthreshold" and fails otherwise; at exactly 40 it is the other way round.
  if (conditional && facts.threshold != 0) {
    if (below) return facts.health_percent < facts.threshold;
    passed_above = facts.health_percent >= facts.threshold;
    return passed_above;
  }
  if (below) return facts.health_percent < facts.effective_threshold;
  return true;
}

// Steps from the property to its modifier name; nothing when it is left out.
std::optional<Contribution> property_contribution(const Item& item, const ItemFacts& facts, const std::string& name,
                                                  const Property& property, ItemModifierTotals& totals) {
  const std::string lower = to_lower_ascii(name);
  const bool conditional = flagged(property, "ConditionallyApplied");
  const bool below = lower.ends_with("belowthreshold");
  bool passed_above = false;
  if (!threshold_gate(facts, conditional, below, passed_above)) return std::nullopt;

  Contribution out;
  out.per_stack = lower.find("perstack") != std::string::npos;
  // Serves the label alone: 8 stacks with a maximum of 5 show as 5. The value is worked out from
  // the uncapped stacks and both limits.
  if (out.per_stack)
    out.count = facts.max_stacks > 0 && facts.max_stacks < facts.stacks ? facts.max_stacks : facts.stacks;
  out.value = out.per_stack ? per_stack_value(json_number(property.value), facts.stacks, {facts.max_stacks, facts.stack_cap})
                            : json_number(property.value);
  // A zero value with a scale function goes on, because a barrier row carries that function along
  // with the value.
  if (out.value == 0 && !property.scale_function) return std::nullopt;

  const bool on = facts.active || out.per_stack;
  if (auto use = modifier_override_find(item.class_name, name)) {
    // An override with an empty modifier suppresses the property. One that applies returns at
    // once, skipping the tooltip and conditional checks below; one that needs the item on, when it
    // is not, falls through to the property's own type.
    if (use->modifier.empty()) return std::nullopt;
    if (!use->only_when_on || on) {
      out.modifier = use->modifier;
      return out;
    }
  }
  if (property.tooltip_section == "active" && !on) return std::nullopt;
  // Passing the gate is not enough for a conditional property: unless it passed at or above a
  // nonzero threshold, the item must be active or the property per-stack.
  if (conditional && !passed_above && !on) return std::nullopt;
  if (!property.provided_property_type) return std::nullopt;
  out.modifier = *property.provided_property_type;
  if (out.modifier == kBaseHealthPercent) {
    // Set aside as a percentage, since the base health it applies to is not known here.
    totals.base_health_percent.push_back({out.value, item_label(item)});
    return std::nullopt;
  }
  return out;
}

void combine(std::string_view stat_key, const Contribution& part, const std::string& label, ItemModifierTotals& totals,
             ModifierTracker& tracker) {
  const double w = part.value;
  if (stat_is_multiplicative(stat_key)) {
    // For a reduction magnitude the sign is ignored, so 20 and -20 both give 0.8; for other stats
    // -20 gives 1.2. Factors multiply, so 20 and then 10 leave 0.8 × 0.9 = 0.72. The tracker
    // receives the signed percentage.
    const double factor = is_reduction_magnitude_stat(stat_key) ? 1 - std::abs(w) / 100 : 1 - w / 100;
    created_at(totals.multiplier, stat_key, 1) *= factor;
    modifier_tracker_add(tracker, stat_key, label, w, kKindMultiplier);
  } else if (part.modifier == kTechPowerPercent || stat_is_percentage_bonus(stat_key)) {
    created_at(totals.percentage, stat_key, 0) += w;
    modifier_tracker_add(tracker, stat_key, label, w, kKindPercentage);
  } else {
    created_at(totals.flat, stat_key, 0) += w;
    modifier_tracker_add(tracker, stat_key, label, w, kKindFlat);
  }
}

// The property map has no order, so entries from one item may be recorded in any sequence; entries
// of different items follow item position.
void accumulate_item(const Item& item, const ItemFacts& facts, ItemModifierTotals& totals, ModifierTracker& tracker) {
  for (const auto& [name, property] : item.properties) {
    const auto part = property_contribution(item, facts, name, property, totals);
    if (!part) continue;
    const auto stat_key = stat_key_for_modifier(part->modifier);
    if (!stat_key) continue;
    std::string label = item_label(item);
    if (part->per_stack && part->count != 1)
      label += fmt::format(" \u00d7{}", static_cast<std::int64_t>(std::trunc(part->count)));
    if (*stat_key == kBarrierHealth) {
      totals.barrier_rows.push_back({std::string(*stat_key), std::move(label), property.scale_function, part->value});
      continue;
    }
    combine(*stat_key, *part, label, totals, tracker);
  }
}

}  // namespace

std::string item_label(const Item& item) {
  if (!item.name.empty()) return item.name;
  if (!item.class_name.empty()) return item.class_name;
  return "Item";
}

// `source` is copied but `kind` is kept as a view, so pass text that outlives the tracker, such as
// the kKind constants. The key string is built only when the stat has no entries yet.
void modifier_tracker_add(ModifierTracker& tracker, std::string_view stat_key, std::string_view source, double value,
                          std::string_view kind, std::optional<double> resolved_flat) {
  if (stat_key.empty() || value == 0) return;
  auto entries = tracker.find(stat_key);
  if (entries == tracker.end()) entries = tracker.try_emplace(std::string(stat_key)).first;
  entries->second.push_back({std::string(source), value, kind, resolved_flat});
}

// Text values work too: "15%" with a multiplier of 2 adds 30. A zero result leaves no key behind
// in the totals.
void flat_contribution_add(StatMap& totals, ModifierTracker& tracker, std::string_view stat_key, std::string_view label,
                           const Json* value, double multiplier) {
  const double v = (value ? json_number(*value) : 0) * multiplier;
  if (v == 0) return;
  created_at(totals, stat_key, 0) += v;
  modifier_tracker_add(tracker, stat_key, label, v, kKindFlat);
}

// A result of 30 multiplies the stat by 0.7 and -20 by 1.2. The sign counts for every stat here,
// unlike in `combine`, and nothing clamps a result above 100, which makes the factor negative.
void multiplier_contribution_add(StatMap& totals, ModifierTracker& tracker, std::string_view stat_key,
                                 std::string_view label, const Json* value, double multiplier) {
  const double v = (value ? json_number(*value) : 0) * multiplier;
  if (v == 0) return;
  created_at(totals, stat_key, 1) *= 1 - v / 100;
  modifier_tracker_add(tracker, stat_key, label, v, kKindMultiplier);
}

// Three levels at 40 health each give 120; a null hero or a missing growth entry gives 0.
double level_health_bonus(const Hero* hero, double levels) {
  if (!hero) return 0;
  const auto& growth = hero->standard_level_up_upgrades;
  const auto health = growth.find("MODIFIER_VALUE_BASE_HEALTH_FROM_LEVEL");
  return levels * (health == growth.end() ? 0.0 : json_number(health->second));
}

// Appends to `tracker` without clearing it, so earlier entries stay in front.
ItemModifierTotals buildlab_modifier_accumulate(const ItemList& items, const ItemPositions& active_items,
                                                std::span<const std::int32_t> stack_counts, double health_fraction,
                                                ModifierTracker& tracker) {
  ItemModifierTotals totals;
  // Seeded so that a multiplicative stat can be looked up even when no item touches it; the flat
  // and percentage maps hold contributed keys only.
  for (const StatRow& row : STAT_TABLE)
    if (stat_is_multiplicative(row.key)) totals.multiplier.try_emplace(std::string(row.key), 1.0);
  for (std::size_t position = 0; position < items.size(); ++position) {
    // An empty slot is skipped but still uses up its position, which keeps the active set and the
    // stack counts aligned with the items.
    if (!items[position]) continue;
    const Item& item = *items[position];
    if (item.properties.empty()) continue;
    accumulate_item(item, item_facts(item, position, active_items, stack_counts, health_fraction), totals, tracker);
  }
  return totals;
}

}  // namespace qm::buildlab
