#pragma once
// Once per start, the thread "match-repair-sweep" pushes every match record
// that is not yet `available` as far as it can go without the game: retire
// what is too old, ask the backend, upload cached metadata, submit known
// salts, fetch the public metadata, and otherwise flag the match so the
// match-ingestion page asks for an in-game history open. A second phase
// gives a few `available` records without a card line one from the backend.
#include <cstdint>

#include "matches/match_work.h"
#include "util/time.h"

namespace qm::matches {

inline constexpr std::int64_t kSummaryBackfillBatch = 12;
inline constexpr std::int64_t kSummaryBackfillSpacingMs = 86'400'000;
inline constexpr Millis kSummaryBackfillPause{1'000};

// Both phases once, on the calling thread; the pauses between backfill
// requests go through the tracker's sleeper.
void match_repair_sweep_pass(MatchWork work);

}  // namespace qm::matches
