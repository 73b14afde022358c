#pragma once
// Once per start, the newest match records of the local player are
// brought up to date from metadata: the metadata cache first, the public
// match-data service when the disk has none. Every visited record also gets
// its missing mode fields from the cache.
#include <cstdint>

#include "matches/match_work.h"

namespace qm::matches {

// How many of the newest records one pass visits.
inline constexpr std::int64_t kReenrichRecords = 1000;

// One pass over the newest records, on the thread "summary-reenrich"; the
// handle is released at the end. Records it cannot complete wait for the
// next start.
void summary_reenrich_pass(MatchWork work);

// Fills a record's missing or null `gameMode` and `matchMode` (and a
// Street Brawl score) from the match's cached metadata and sends
// `match_status` with the record's status when it did.
void match_record_repair_modes(const MatchWork& work, std::uint64_t match_id);

}  // namespace qm::matches
