#pragma once
// The console's schema search: class names, field names and field type
// names of the attached game that contain a text, at most 500 hits. It
// answers from the reader's search cache, which the first search after an
// attach fills by reading every class's field list from the game.
#include <cstddef>
#include <string_view>
#include <vector>

#include "reader/core/reader_core.h"
#include "reader/explorer/schema_search.h"
#include "util/json.h"

namespace qm::reader {

inline constexpr std::size_t kSchemaSearchHitsMax = 500;

// The attached game's cache, built unless it is there. Without a process an
// empty one, and nothing is kept.
const SchemaSearchCache& schema_search_cache_ensure(Attached& game);

// The cache built from `index` through `memory`, without the reader.
SchemaSearchCache schema_search_cache_build(const SchemaIndex& index, MemoryRead& memory);

// The hits for `lowered_query` (already trimmed and lower-cased): class
// hits, field-name hits, then field-type hits, each group in its order,
// cut to the first 500.
std::vector<SchemaSearchHit> schema_search_hits(const SchemaSearchCache& cache, std::string_view lowered_query);

// search_schema over the attached game: a query shorter than two bytes once
// trimmed finds nothing and builds nothing. The caller holds the reader's
// lock.
std::vector<SchemaSearchHit> search_schema_rows(Attached& game, std::string_view query);

}  // namespace qm::reader
