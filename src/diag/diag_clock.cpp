/*
 * Hands out the replaceable diagnostics clock; the release store pairs with the acquire load, so
 * readers see a fully built clock.
 */
#include "diag/diag_clock.h"

#include <atomic>

namespace qm::diag {
namespace {
std::atomic<const Clock*> g_clock{nullptr};
}  // namespace

const Clock& diag_clock() {
  const Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : system_clock();
}

void set_diag_clock(const Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace qm::diag
