#pragma once
// The census of one entity-list walk as the interface receives it with
// `walk_report` and from `walk_now`: seven keys, counts as plain numbers,
// the game state as null when it was not read.
#include <string>

#include "reader/live/live_tick.h"
#include "util/result.h"

namespace qm::livedoc {

// Appends the document to `out` (callers reserve 128 bytes first); fails
// only when memory runs out, and then leaves `out` as it was.
Result<void> entity_census_json(const reader::LiveCensus& census, std::string& out);

}  // namespace qm::livedoc
