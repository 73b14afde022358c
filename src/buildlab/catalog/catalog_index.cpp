/*
 * Moves the records of a parsed catalog into shared read-only objects and files them in hash maps
 * sized beforehand. The catalog is taken by value and consumed, so no item or hero is copied on
 * the way.
 */
#include "buildlab/catalog/catalog_index.h"

#include "buildlab/catalog/string_token.h"

namespace qm::buildlab {

std::shared_ptr<const CatalogIndex> catalog_index_build(Catalog catalog) {
  auto index = std::make_shared<CatalogIndex>();
  index->items_by_class.reserve(catalog.items.size());
  index->items_by_token.reserve(catalog.items.size());
  for (Item& item : catalog.items) {
    auto shared = std::make_shared<const Item>(std::move(item));
    // Has to come before the class-name insert, which moves `shared` away; this one copies the
    // pointer.
    index->items_by_token.insert_or_assign(string_token(shared->class_name), shared);
    index->items_by_class.insert_or_assign(shared->class_name, std::move(shared));
  }
  index->heroes_by_id.reserve(catalog.heroes.size());
  for (Hero& hero : catalog.heroes) {
    const std::int64_t id = hero.id;
    index->heroes_by_id.insert_or_assign(id, std::make_shared<const Hero>(std::move(hero)));
  }
  index->build_id = std::move(catalog.build_id);
  return index;
}

}  // namespace qm::buildlab
