/*
 * Empties or hands over the shared collections, each under its own lock.
 */
#include "reader/roster/roster_caches.h"

#include <utility>

namespace qm::reader {

void ModifierSummaries::clear() {
  std::lock_guard guard(lock);
  by_pawn.clear();
}

ModifierSummaryMap ModifierSummaries::take() {
  std::lock_guard guard(lock);
  // The exchange happens under the lock, so the caller can go through the old map without holding
  // it.
  return std::exchange(by_pawn, {});
}

void PowerupLabels::clear() {
  std::lock_guard guard(lock);
  by_id.clear();
}

void PowerupSeen::clear() {
  std::lock_guard guard(lock);
  ids.clear();
}

}  // namespace qm::reader
