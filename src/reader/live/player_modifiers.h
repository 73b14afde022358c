#pragma once
// One read of a pawn's modifiers, and all a player record takes from it:
// the list the tick compares (kept in the reader), the hero's three power
// values, the time of the latest parry the local player landed on this
// player, the modifier views, and the power-up labels kept across ticks.
#include <cstdint>
#include <vector>

#include "reader/core/reader_core.h"
#include "reader/entity/entity_list.h"
#include "reader/modifiers/modifier_list.h"
#include "reader/roster/live_snapshot.h"
#include "reader/roster/roster_read_records.h"

namespace qm::reader {

struct PlayerModifierRead {
  std::uint64_t pawn = 0;
  std::int32_t team = 0;
  bool is_local = false;
  std::uint64_t local_pawn = 0;  // 0 when there is none
  float max_sim_time = 0;
  const SlotByPawn& slot_by_pawn;
  const SlotIdentity& slot_identity;
  bool detail = false;  // the views carry each modifier's field dump
};

struct PlayerModifiers {
  float weapon_power = 0;
  float armor_power = 0;
  float tech_power = 0;
  float parried_by_local = 0;
};

// The caller holds the reader's lock. Never fails: what cannot be read is 0
// or left out. `views` gets the modifier views: the list the pawn got
// before when nothing it is built of changed.
PlayerModifiers player_modifiers_read(Attached& game, MemoryRead& memory, const EntityList& entities,
                                      const PlayerModifierRead& player, SharedList<LiveModifier>& views);

// A power value as the game keeps it, or 0 when it is not a plausible one.
float hero_power_value(float value);

// The latest creation time of an enabled parry stun cast by `local_pawn`.
float parried_by(const std::vector<ModifierEntry>& entries, std::uint64_t local_pawn);

}  // namespace qm::reader
