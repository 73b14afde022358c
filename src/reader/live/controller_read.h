#pragma once
// One player controller of the running game as one player of the roster:
// identity, match statistics, the matched pawn's state and modifiers, the
// counters, tracked statistics and items, and the local player's abilities.
#include <cstdint>
#include <optional>
#include <vector>

#include "reader/core/game_reader.h"
#include "reader/entity/entity_list.h"
#include "reader/roster/live_snapshot.h"
#include "reader/roster/roster_read_records.h"

namespace qm::reader {

// Nothing for an empty controller: no individual Steam id, and no hero,
// level or net worth. The caller holds the reader's lock; nothing fails.
std::optional<LivePlayer> controller_read(ReaderState& reader, MemoryRead& memory, const EntityList& entities,
                                          std::uint64_t controller, const RosterReadRecords& records);

// The local hero's abilities by slot, at most one per slot (the first met).
std::vector<LiveAbility> pawn_abilities_read(const SchemaIndex& schema, MemoryRead& memory,
                                             const EntityList& entities, std::uint64_t pawn);

}  // namespace qm::reader
