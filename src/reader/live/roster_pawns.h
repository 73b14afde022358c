#pragma once
// What one roster read learns before it reads the players: the pawns and
// who controls them, net worths only one pawn has, the lobby slots and
// their identities, the game time, the tracked statistics and the local
// player's pawn.
#include "reader/core/reader_core.h"
#include "reader/entity/entity_census.h"
#include "reader/entity/entity_list.h"
#include "reader/roster/roster_read_records.h"

namespace qm::reader {

RosterReadRecords roster_read_records(const Attached& game, MemoryRead& memory, const EntityList& entities,
                                      const EntityCensus& census);

}  // namespace qm::reader
