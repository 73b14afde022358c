#pragma once
// A pawn's modifiers as the player's live list shows them: who cast each
// one and how the caster relates to the player, the time left, and in
// detail the fields the modifier's class adds.
#include <array>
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

// The views the reads built of each pawn's modifiers, and what each was
// built from, so that a pawn whose entries, owner, game time and players
// are as they were gets the very list it got before, shared with the
// documents that hold it. A list is built in room none of them holds.
class KeptModifierViews {
 public:
  // What a pawn's views are built from, besides the entries.
  struct Source {
    std::uint64_t entries_read = 0;  // the read that last wrote the entries
    std::int32_t team = 0;
    std::uint32_t max_sim_time_bits = 0;
    bool detail = false;
    bool operator==(const Source&) const = default;
  };

  // Notes the players of a read: their slots and identities, which a view
  // names its caster by.
  void players_note(const SlotByPawn& slot_by_pawn, const SlotIdentity& slot_identity);

  // The views of `pawn` when they were built from `source` and the players
  // have not changed since; none otherwise. Detail views read the game and
  // are never kept.
  const SharedList<LiveModifier>* find(std::uint64_t pawn, const Source& source) const;
  // Room to build `pawn`'s views in, which the caller fills and hands out;
  // `source` is what they are built from.
  SharedList<LiveModifier>& room(std::uint64_t pawn, const Source& source);

 private:
  struct Pawn {
    std::uint64_t pawn = 0;
    Source source;
    std::uint64_t players_version = 0;
    std::array<SharedList<LiveModifier>, 4> rooms;
    std::size_t last = 0;  // the room built last
  };
  std::vector<Pawn> pawns_;
  SlotByPawn slot_by_pawn_;
  SlotIdentity slot_identity_;
  std::uint64_t players_version_ = 1;
};

}  // namespace qm::reader
