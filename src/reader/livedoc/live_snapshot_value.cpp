/*
 * Builds the tree with one recursive template: tree_value looks at the static type, goes into
 * optionals, lists and records, and leaves plain values to Json's own constructor. The exported
 * builders only choose the starting type, so a list built alone comes out as it does inside the
 * whole snapshot.
 */
#include "reader/livedoc/live_snapshot_value.h"

#include <cmath>

#include "reader/livedoc/live_snapshot_fields.h"

namespace qm::livedoc {
namespace {

using namespace reader;

template <typename T>
Json tree_value(const T& value) {
  if constexpr (record::is_optional<T>::value) {
    return value ? tree_value(*value) : Json(nullptr);
  } else if constexpr (is_sequence<T>::value) {
    // Starting from an explicit array keeps an empty list an array instead of null.
    Json out = Json::array();
    for (const auto& item : value) out.push_back(tree_value(item));
    return out;
  } else if constexpr (std::same_as<T, float>) {
    return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr);
  } else if constexpr (LiveRecord<T>) {
    Json out = Json::object();
    LiveColumns<T>::type::each([&](auto, auto column) {
      using C = decltype(column);
      // A skipped column leaves no key at all, unlike an empty optional, whose key stays with
      // null.
      if (C::written(value)) out[C::name] = tree_value(C::of(value));
    });
    return out;
  } else {
    return Json(value);
  }
}

}  // namespace

Json live_teams_value(const std::optional<BrawlScore>& brawl_score) { return tree_value(brawl_score); }
Json live_modifiers_value(const std::vector<LiveModifier>& modifiers) { return tree_value(modifiers); }
Json live_modifier_fields_value(const std::vector<ModifierField>& fields) { return tree_value(fields); }
Json live_counters_value(const std::vector<NamedValue>& values) { return tree_value(values); }
Json live_items_value(const std::vector<LiveItem>& items) { return tree_value(items); }
Json live_abilities_value(const std::vector<LiveAbility>& abilities) { return tree_value(abilities); }
Json live_snapshot_value(const LiveSnapshot& snapshot) { return tree_value(snapshot); }

}  // namespace qm::livedoc
