#pragma once
// A match becomes `available` once the product backend holds the whole
// match, and `unavailable` when it has waited seven days without. Each
// operation runs on its caller's thread for a few database writes.
#include <cstdint>

#include "matches/match_work.h"
#include "util/json.h"

namespace qm::matches {

inline constexpr std::int64_t kRetirementAgeMs = 604'800'000;
inline constexpr int kRetirementHours = 168;

// Whether a backend match reply describes a finished match: an object
// whose `players` is a non-empty array and whose `matchDurationSeconds`
// reads as a whole number above 0.
bool backend_match_finished(const Json& reply);

// Merges the backend's reply into the record: `available`, the local
// player's scores and the card line where missing. True when the record is
// `available` now (already before, with nothing written and nothing sent);
// false when there is no record, the reply is no finished match or the
// store failed.
bool match_record_merge_backend(const MatchWork& work, std::uint64_t match_id, const Json& reply);

// Retires a record stored at least seven days ago (`stored_at` in ms since
// 1970; 0 or less never retires) to `unavailable`. True when it was old
// enough, also when the write failed: the caller moves on and the record is
// tried again on the next pass.
bool match_record_retire_if_stale(const MatchWork& work, std::uint64_t match_id, std::int64_t stored_at);

// Raises `pathsOk` and `bansOk` where the match's enrich record says its
// paths or bans are complete; never lowers a flag.
void match_record_sync_completeness(const MatchWork& work, std::uint64_t match_id);

}  // namespace qm::matches
