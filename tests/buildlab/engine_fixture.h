#pragma once
// Catalog records for the stat engine's tests, read from JSON by the real
// catalog reader, and the tracker's entries as comparable values.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "buildlab/catalog/catalog.h"
#include "buildlab/engine/modifier_accumulate.h"

namespace qm::buildlab::testing {

inline std::shared_ptr<const Item> item_from(std::string_view json) {
  auto catalog = catalog_parse(fmt::format(R"({{"items":[{}]}})", json));
  if (!catalog) {
    ADD_FAILURE() << catalog.error() << " in " << json;
    return std::make_shared<const Item>();
  }
  return std::make_shared<const Item>(std::move(catalog->items.at(0)));
}

inline std::shared_ptr<const Hero> hero_from(std::string_view json) {
  auto catalog = catalog_parse(fmt::format(R"({{"heroes":[{}]}})", json));
  if (!catalog) {
    ADD_FAILURE() << catalog.error() << " in " << json;
    return std::make_shared<const Hero>();
  }
  return std::make_shared<const Hero>(std::move(catalog->heroes.at(0)));
}

// (source, value, kind, resolved flat) of one tracker entry.
using Entry = std::tuple<std::string, double, std::string, std::optional<double>>;

// The entries of one stat key, as a multiset: their order within a key
// follows map iteration and is not part of the contract.
inline std::vector<Entry> entries_of(const ModifierTracker& tracker, std::string_view key) {
  std::vector<Entry> out;
  const auto found = tracker.find(key);
  if (found == tracker.end()) return out;
  for (const TrackerEntry& e : found->second) out.emplace_back(e.source, e.value, std::string(e.kind), e.resolved_flat);
  std::ranges::sort(out);
  return out;
}

inline std::vector<Entry> multiset(std::vector<Entry> entries) {
  std::ranges::sort(entries);
  return entries;
}

}  // namespace qm::buildlab::testing
