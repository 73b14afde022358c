#pragma once
// The order players are shown in, and whether a roster differs from the one
// the previous read kept, so the interface hears of it only when it did.
#include <memory>
#include <span>

#include "reader/core/reader_core.h"
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

// Stable: by team, then by slot.
void roster_players_sort(std::span<LivePlayer> players);

// True when `snapshot` differs from the kept one or none was kept; keeps a
// copy of `snapshot` in the attachment either way (a detached reader keeps
// none, so each of its documents is news). `v`, `seq` and the walkers do not
// count, and floats compare as numbers, so a NaN differs every time.
bool roster_snapshot_changed(ReaderCore& reader, const LiveSnapshot& snapshot);
// The same for a document the caller made to be kept: it is kept itself,
// without a copy.
bool roster_snapshot_keep(ReaderCore& reader, std::shared_ptr<const LiveSnapshot> snapshot);

}  // namespace qm::reader
