#pragma once
// The analysis file of one match: the figures that need the whole match are
// derived from the finished record, and the document is written as pretty
// JSON whose numbers follow the program's shortest-number text.
#include <string>

#include "enriched/enriched_pending.h"
#include "util/json.h"

namespace qm::enriched {

// One JSON object: schema, producer, match id and modes, duration, the urn
// fights and one member per player keyed by the slot's decimal text. Counts
// and identities are integers; durations and metrics are doubles (a
// non-finite one is written null).
using EnrichedMatch = Json;

inline constexpr int kEnrichedSchemaVersion = 3;
inline constexpr const char* kEnrichedProducer = "rarivuzaz-live";

// Rejuvenator credit, hit statistics, use counts and downtime, ultimate
// averages and walker damage, then the document. Consumes the record.
EnrichedMatch enriched_derive_stats(EnrichedPending record);

// Two-space indent, "{}" and "[]" for empty containers, no final line
// break; integers as written, doubles through the float64 shortest text.
std::string enriched_document_text(const EnrichedMatch& document);

}  // namespace qm::enriched
