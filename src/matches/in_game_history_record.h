#pragma once
// A tracker record for a match found somewhere other than at the end of a
// live match: in the game's salts cache, in a scan of its resident matches,
// or by the ingestion page's checks. Only a match without a record gets one;
// an existing record is never touched.
#include <cstdint>

#include "matches/match_work.h"

namespace qm::matches {

// Creates a `played` record with source "in_game_history" when the match has
// none, announces it with `match_status` and, when both the cluster id and
// the salt are known (not 0), submits the salts on the blocking pool.
// The row is created by an insert that yields to any record stored first,
// so a full record that the match end writes at the same moment is kept.
// True only when this call created the record.
bool match_record_from_in_game_history(const MatchWork& work, std::uint64_t match_id, std::uint32_t cluster_id,
                                       std::uint32_t metadata_salt, bool account_present, std::uint32_t account_id);

}  // namespace qm::matches
