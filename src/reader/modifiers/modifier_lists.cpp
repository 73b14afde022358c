#include "reader/modifiers/modifier_lists.h"

#include <algorithm>
#include <utility>

namespace qm::reader {

std::vector<ModifierEntry>& ModifierLists::list_for(std::uint64_t pawn) {
  const auto begin = lists_.begin(), live = begin + static_cast<std::ptrdiff_t>(live_);
  if (auto again = std::find_if(begin, live, [&](const auto& list) { return list.pawn == pawn; }); again != live)
    return again->entries;
  auto kept = std::find_if(live, lists_.end(), [&](const auto& list) { return list.pawn == pawn; });
  if (kept == lists_.end() && live == lists_.end()) {
    lists_.emplace_back();
    kept = lists_.end() - 1;
  } else if (kept == lists_.end()) {
    kept = live;
  }
  std::swap(*kept, lists_[live_]);
  PawnModifierList& list = lists_[live_++];
  list.pawn = pawn;
  return list.entries;
}

bool ModifierLists::read_pawn(std::uint64_t pawn) const {
  return std::ranges::any_of(read(), [&](const PawnModifierList& list) { return list.pawn == pawn; });
}

}  // namespace qm::reader
