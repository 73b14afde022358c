/*
 * Keeps one modifier list per pawn from read to read in a single vector, with the current read's
 * lists at the front and the spare ones behind. A copy of the last entity list shows whether
 * handles still resolve as they did.
 */
#include "reader/modifiers/modifier_lists.h"

#include <algorithm>
#include <utility>

namespace qm::reader {

PawnModifierList& ModifierLists::list_for(std::uint64_t pawn) {
  const auto begin = lists_.begin(), live = begin + static_cast<std::ptrdiff_t>(live_);
  if (auto again = std::find_if(begin, live, [&](const auto& list) { return list.pawn == pawn; }); again != live)
    return *again;
  auto kept = std::find_if(live, lists_.end(), [&](const auto& list) { return list.pawn == pawn; });
  if (kept == lists_.end() && live == lists_.end()) {
    lists_.emplace_back();
    kept = lists_.end() - 1;
  } else if (kept == lists_.end()) {
    kept = live;
  }
  // With live_ at 1 and the list found at index 2, lists 1 and 2 trade places and live_ becomes 2.
  // Lists already live stay put, though emplace_back may move the whole vector.
  std::swap(*kept, lists_[live_]);
  PawnModifierList& list = lists_[live_++];
  if (list.pawn != pawn) list.taken.clear();
  list.pawn = pawn;
  return list;
}

void ModifierLists::written(PawnModifierList& list) {
  list.written_read = read_number_;
  std::vector<std::uint32_t>& serials = scratch_.serials;
  serials.clear();
  for (const ModifierEntry& entry : list.entries) serials.push_back(entry.serial);
  std::ranges::sort(serials);
  // Sorting brings equal serials together: 7, 3, 7 becomes 3, 7, 7.
  list.serials_repeat = std::ranges::adjacent_find(serials) != serials.end();
}

void ModifierLists::entities_note(const EntityList& entities) {
  auto same_entry = [](const EntityEntry& a, const EntityEntry& b) {
    // Equal name pointers settle the match without comparing text.
    return a.address == b.address && (a.class_name == b.class_name || *a.class_name == *b.class_name);
  };
  entities_same_ = std::ranges::equal(entities.entries, entities_, same_entry) && entities.by_index == entity_index_;
  if (entities_same_) return;
  entities_ = entities.entries;
  entity_index_ = entities.by_index;
}

bool ModifierLists::read_pawn(std::uint64_t pawn) const {
  return std::ranges::any_of(read(), [&](const PawnModifierList& list) { return list.pawn == pawn; });
}

}  // namespace qm::reader
