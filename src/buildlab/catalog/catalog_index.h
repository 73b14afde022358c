#pragma once
// The parsed catalog as the build lab uses it: items by class name and by
// string token, heroes by id. Built once, never changed, shared by every
// caller that obtained it; clearing the cache never frees an index in use.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "buildlab/catalog/catalog.h"

namespace qm::buildlab {

struct CatalogIndex {
  std::string build_id;
  // Each item once, referenced from both maps.
  std::unordered_map<std::string, std::shared_ptr<const Item>> items_by_class;
  std::unordered_map<std::uint32_t, std::shared_ptr<const Item>> items_by_token;
  std::unordered_map<std::int64_t, std::shared_ptr<const Hero>> heroes_by_id;
};

// In document order, so a later item with the same class name (or token) and
// a later hero with the same id replace the earlier one; the key stored first
// stays.
std::shared_ptr<const CatalogIndex> catalog_index_build(Catalog catalog);

}  // namespace qm::buildlab
