#pragma once
// The modifier lists of the pawns one roster read met, kept from one read to
// the next: a pawn's list is read over the one it had, so a match whose
// modifiers change little costs no allocation for them. The live tick
// compares the lists of its own read with the previous tick's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "reader/modifiers/modifier_list.h"

namespace qm::reader {

struct PawnModifierList {
  std::uint64_t pawn = 0;
  std::vector<ModifierEntry> entries;
  // What the last read of this pawn's list took from the game, and the
  // read whose decode last wrote `entries` (a read that found the bytes as
  // they were leaves them, and this, as they are).
  std::vector<std::uint8_t> taken;
  std::uint64_t written_read = 0;
  bool serials_repeat = false;  // two entries share a serial
};

class ModifierLists {
 public:
  // A new roster read: no pawn read yet; every list is room for the next,
  // and the layout is taken from the schema again.
  void restart() {
    live_ = 0;
    ++read_number_;
    scratch_.layout.reset();
  }
  // The reads made so far; the current one's number while it runs.
  std::uint64_t read_number() const { return read_number_; }

  // The list `pawn` is read into in this read: the one it had (the pawn's
  // own list of the previous read, or of this read when it is read again),
  // else the room of a pawn that is gone.
  // A list that held another pawn's modifiers is handed out empty.
  PawnModifierList& list_for(std::uint64_t pawn);

  // Notes that this read wrote `list`'s entries.
  void written(PawnModifierList& list);

  // The pawns of this read, in the order the read met them.
  std::span<const PawnModifierList> read() const { return {lists_.data(), live_}; }
  bool read_pawn(std::uint64_t pawn) const;

  ModifierListScratch& scratch() { return scratch_; }

  // Notes the entity list of this read: whether it is the last read's,
  // so that a handle resolves as it did then.
  void entities_note(const EntityList& entities);
  bool entities_same() const { return entities_same_; }

 private:
  std::vector<PawnModifierList> lists_;  // this read's first, then the spare
  std::size_t live_ = 0;
  std::uint64_t read_number_ = 0;
  ModifierListScratch scratch_;
  std::vector<EntityEntry> entities_;
  std::unordered_map<std::uint32_t, std::size_t> entity_index_;
  bool entities_same_ = false;
};

}  // namespace qm::reader
