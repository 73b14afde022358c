#pragma once
// A pawn's modifiers as the player's live list shows them: who cast each
// one and how the caster relates to the player, the time left, and in
// detail the fields the modifier's class adds.
#include <cstdint>
#include <span>
#include <vector>

#include "reader/entity/entity_list.h"
#include "reader/memory/memory_read.h"
#include "reader/modifiers/modifier_caches.h"
#include "reader/modifiers/modifier_list.h"
#include "reader/roster/live_snapshot.h"
#include "reader/roster/roster_read_records.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// The player whose pawn the modifiers are on, and what the roster read
// knows of the other players.
struct ModifierViewOwner {
  std::uint64_t pawn = 0;
  std::int32_t team = 0;
  const SlotByPawn& slot_by_pawn;
  const SlotIdentity& slot_identity;
  // The fields of each modifier are dumped only in detail (the local
  // player, or everyone when full detail is on).
  bool detail = false;
  float max_sim_time = 0;  // the current game time
};

// What the detail dump reads with.
struct ModifierViewReads {
  MemoryRead& memory;
  const SchemaIndex& schema;
  const EntityList& entities;
  ModifierFieldCache& field_cache;
};

// One record per entry that is not disabled, in the entries' order; the
// label is left empty. Never fails.
std::vector<LiveModifier> modifier_view_build(std::span<const ModifierEntry> entries, const ModifierViewOwner& owner,
                                              const ModifierViewReads& reads);
// The same records written over `views`, whose records keep the room of
// their texts (the live tick builds each player's list over the last one).
void modifier_view_build_into(std::span<const ModifierEntry> entries, const ModifierViewOwner& owner,
                              const ModifierViewReads& reads, std::vector<LiveModifier>& views);

}  // namespace qm::reader
