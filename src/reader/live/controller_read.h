#pragma once
// One player controller of the running game as one player of the roster:
// identity, match statistics, the matched pawn's state and modifiers, the
// counters, tracked statistics and items, and the local player's abilities.
#include <cstdint>
#include <optional>
#include <vector>

#include "reader/core/reader_core.h"
#include "reader/entity/entity_list.h"
#include "reader/roster/live_snapshot.h"
#include "reader/roster/roster_read_records.h"

namespace qm::reader {

// The schema's fields a player's read takes (none: not in the schema),
// looked up once for a read of every player rather than once a player.
struct PlayerFieldOffsets {
  using Offset = std::optional<std::uint32_t>;
  // CCitadelPlayerController
  Offset player_data, steam_id, team, is_local, name, lobby_slot;
  // PlayerDataGlobal_t
  Offset hero_id, level, net_worth, kills, deaths, assists, last_hits, denies, hero_damage, objective_damage, healing;
  Offset counter_abilities, counter_values, counter_modifiers, modifier_counter_values, upgrades;
  // the pawn's scene node and its recent damage
  Offset scene_node, abs_origin, damage_taken, last_damage_time, damage_start, damage_by;
};
PlayerFieldOffsets player_field_offsets(const SchemaIndex& schema);

// Nothing for an empty controller: no individual Steam id, and no hero,
// level or net worth. The caller holds the reader's lock; nothing fails.
std::optional<LivePlayer> controller_read(Attached& game, MemoryRead& memory, const EntityList& entities,
                                          std::uint64_t controller, const RosterReadRecords& records);
// The same player written over `player`, whose modifier list keeps its
// room; false (and `player` unspecified) for an empty controller.
bool controller_read_into(Attached& game, MemoryRead& memory, const EntityList& entities,
                          std::uint64_t controller, const RosterReadRecords& records,
                          const PlayerFieldOffsets& fields, LivePlayer& player);

// The local hero's abilities by slot, at most one per slot (the first met).
std::vector<LiveAbility> pawn_abilities_read(const SchemaIndex& schema, MemoryRead& memory,
                                             const EntityList& entities, std::uint64_t pawn);

}  // namespace qm::reader
