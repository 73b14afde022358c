#pragma once
// The pass whose tick first saw a match end: one log line, the
// `match_ended` event, the stored played record, then the post-game
// worker, in this order. The reader decides that a match ended and that it
// is told once; this step acts on what the tick carries.
#include <string_view>

#include "poller/poller_context.h"
#include "reader/live/live_tick.h"

namespace qm::poller {

inline constexpr std::string_view kMatchEndedEvent = "match_ended";

// {"match_id", "cluster_id", "metadata_salt", "replay_salt", "meta_url"}:
// the salts are not known yet at the end of a match.
Json match_ended_payload(std::uint64_t match_id);

void match_end_step(PollerContext& context, const reader::LiveTick& tick);

}  // namespace qm::poller
