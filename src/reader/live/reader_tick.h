#pragma once
// One live read of the attached game per poller pass. The caller holds the
// reader's lock. It never fails as a call: a failed walk comes back as
// `read_error`, which tells the poller to detach.
#include "reader/core/reader_core.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/game_state.h"
#include "reader/live/live_tick.h"

namespace qm::reader {

LiveTick reader_tick(ReaderCore& reader);

// The census as the interface counts it, without the game state.
LiveCensus live_census_counts(const EntityCensus& census);
// The counts and, when the census found a game-rules proxy and `state` is
// given (what was read through that proxy), the game state.
LiveCensus live_census_of(const EntityCensus& census, const GameState* state);

}  // namespace qm::reader
