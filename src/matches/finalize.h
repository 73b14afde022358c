#pragma once
// The end of a match the poller saw: its first record in the match
// history, status "played", with the local player's line, the modes and
// scores of the live state, and the hero swaps and builds collected during
// the match. A match that already has a row is left as it is.
#include <cstdint>

#include "matches/match_work.h"
#include "reader/live/live_tick.h"
#include "util/json.h"
#include "util/time.h"

namespace qm::matches {

// Stores the record, logs it, records the ledger stage "played", sends
// `match_status` and starts the builds upload when the record has builds.
// Match id 0, no store, or an existing row: nothing happens. Runs on the
// poller thread; `clock` gives every time it writes.
void match_finalize_played(const MatchWork& work, const reader::LiveTick& tick, std::uint64_t match_id,
                           const Clock& clock = system_clock());

// The match mode number of a mode text (ASCII case ignored), null when the
// text names none of the numbered modes.
Json match_mode_number(std::string_view match_mode);

}  // namespace qm::matches
