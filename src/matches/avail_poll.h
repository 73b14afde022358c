#pragma once
// After a match's salts went out, the product backend needs a while before
// it holds the match. A thread of its own per match asks every 30 s for up
// to 20 minutes and merges the first complete reply; one that runs out of
// time retires a stale record or leaves it to the next start's sweeps.
#include <cstdint>

#include "matches/match_work.h"
#include "util/time.h"

namespace qm::matches {

inline constexpr Millis kAvailPollPause{30'000};
inline constexpr Millis kAvailPollDeadline{1'200'000};

// Starts the thread "match-avail-{id}" unless the id is 0 or a poll for
// it is running. A thread the system refuses leaves the id free again.
void match_avail_poll_spawn(const MatchWork& work, std::uint64_t match_id);

// The poll itself, on the calling thread; the caller holds the match's
// entry in the in-flight set.
void match_avail_poll(const MatchWork& work, std::uint64_t match_id);

}  // namespace qm::matches
