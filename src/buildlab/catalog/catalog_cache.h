#pragma once
// The build lab's managed state: the catalog index, parsed from the stored
// setting on first use and kept until the interface asks for a reload.
//
// The lock is held across the settings read, the parse and the indexing, so
// callers arriving together parse once; it is taken before the store's own.
#include <cstdint>
#include <memory>
#include <optional>

#include "buildlab/catalog/catalog_index.h"
#include "util/locked.h"

namespace qm::store {
class AppStore;
}

namespace qm::buildlab {

struct BuildLabState {
  struct TextPrint {
    std::size_t size = 0;
    std::size_t hash = 0;
    bool operator==(const TextPrint&) const = default;
  };
  struct Cache {
    std::shared_ptr<const CatalogIndex> index;
    // The stored text that last failed to read, by length and hash. The
    // poller asks on every tick; a document that stays unusable is then read
    // from the store but not parsed again until its text changes.
    std::optional<TextPrint> rejected;
  };
  Locked<Cache> cache;
};

// The shared index, or nothing when no catalog is stored or the stored one
// does not read. Never reports why; logs "buildlab catalog parsed" once per
// load.
std::shared_ptr<const CatalogIndex> buildlab_catalog_get(BuildLabState& state, store::AppStore& store);

// Forgets the cached index (and a remembered failure): the next get reads
// the setting again. Holders of the old index keep it.
void buildlab_catalog_clear(BuildLabState& state);

// The hero record of a live player by hero id, for the session poller: none
// for ids below 1, without a catalog, or when the catalog lacks the hero.
std::shared_ptr<const Hero> buildlab_hero_lookup(BuildLabState& state, store::AppStore& store, std::int64_t hero_id);

}  // namespace qm::buildlab
