#pragma once
// The pass whose tick first saw a match end: one log line, the
// `match_ended` event, the stored played record, then the post-game
// worker, in this order. The reader decides that a match ended and that it
// is told once; this step acts on what the tick carries.
#include "poller/match_ended_event.h"
#include "poller/poller_context.h"
#include "reader/live/live_tick.h"

namespace qm::poller {

void match_end_step(PollerContext& context, const reader::LiveTick& tick);

}  // namespace qm::poller
