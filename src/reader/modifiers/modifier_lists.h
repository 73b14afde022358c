#pragma once
// The modifier lists of the pawns one roster read met, kept from one read to
// the next: a pawn's list is read over the one it had, so a match whose
// modifiers change little costs no allocation for them. The live tick
// compares the lists of its own read with the previous tick's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/modifiers/modifier_list.h"

namespace qm::reader {

struct PawnModifierList {
  std::uint64_t pawn = 0;
  std::vector<ModifierEntry> entries;
};

class ModifierLists {
 public:
  // A new roster read: no pawn read yet; every list is room for the next,
  // and the layout is taken from the schema again.
  void restart() {
    live_ = 0;
    scratch_.layout.reset();
  }

  // The list `pawn` is read into in this read: the one it had (the pawn's
  // own list of the previous read, or of this read when it is read again),
  // else the room of a pawn that is gone.
  std::vector<ModifierEntry>& list_for(std::uint64_t pawn);

  // The pawns of this read, in the order the read met them.
  std::span<const PawnModifierList> read() const { return {lists_.data(), live_}; }
  bool read_pawn(std::uint64_t pawn) const;

  ModifierListScratch& scratch() { return scratch_; }

 private:
  std::vector<PawnModifierList> lists_;  // this read's first, then the spare
  std::size_t live_ = 0;
  ModifierListScratch scratch_;
};

}  // namespace qm::reader
