#pragma once
// The task "match-details-sweep" catches up on what the post-game work
// left unfinished while a match was fresh: hero builds not yet sent, salts
// that only reached the match's enrich record, the banned heroes and movement
// paths that only the replay service can give (retried on a schedule for a
// week), and the details upload. The first pass after a launch looks at every
// one of the newest records; later passes only at what is due.
#include <cstdint>

#include "matches/match_work.h"
#include "util/repeating_task.h"
#include "util/time.h"

namespace qm::matches {

inline constexpr std::int64_t kDetailsSweepRecords = 500;
inline constexpr std::int64_t kSaltsWindowMs = 86'400'000;
inline constexpr std::int64_t kReplayRetryWindowMs = 604'800'000;
inline constexpr std::int64_t kReplayRetryAttemptsMax = 7;
inline constexpr std::int64_t kReplayRetrySpacingMs = 600'000;
inline constexpr std::int64_t kReplayRetryAfterProcessingMs = 60'000;
inline constexpr int kReplayRetriesPerPass = 2;
inline constexpr Millis kSweepIdleSleep{3'600'000};
inline constexpr Millis kSweepBusySleep{600'000};

// One pass over the newest records; returns how long the sweep sleeps before
// the next. `first_pass` is set only for the first pass after a launch.
Millis match_details_sweep_pass(const MatchWork& work, bool first_pass);

// The repeating task of the passes, each choosing the pause before the
// next, until its owner stops. A pass waits on the network (uploads, the
// replay service), so it runs on a network worker.
RepeatingTask match_details_sweep_task(MatchWork work);

}  // namespace qm::matches
