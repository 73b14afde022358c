#pragma once
// The roster document read out of game memory: the match state of the game
// rules, the players, the walkers and why the document is empty when it is.
// The caller holds the reader's lock; no call fails, a reason that nothing
// could be read goes into `note`. `roster_snapshot_read` reads the game the
// reader is attached to: the caller has checked that it is.
#include "reader/core/reader_core.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/entity_list.h"
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

LiveSnapshot roster_snapshot(ReaderCore& reader);
// The copy the last tick kept, else `roster_snapshot`: what the callers
// that do not tick show.
LiveSnapshot roster_snapshot_kept(ReaderCore& reader);
// The document of the attached game; with `all_details` every player's
// modifiers carry their field dumps, else only the local player's.
LiveSnapshot roster_snapshot_read(Attached& game, bool all_details, MemoryRead& memory, const EntityList& entities);
// The same over the census the caller already took of `entities`.
LiveSnapshot roster_snapshot_read(Attached& game, bool all_details, MemoryRead& memory, const EntityList& entities,
                                  const EntityCensus& census);
// The same document written over `snapshot`: the players it held keep the
// room of their modifier lists for the players read now.
void roster_snapshot_read_into(Attached& game, bool all_details, MemoryRead& memory, const EntityList& entities,
                               const EntityCensus& census, LiveSnapshot& snapshot);

}  // namespace qm::reader
