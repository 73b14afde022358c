#pragma once
// The one pending analysis of the running match, behind one lock. Only the
// poller thread takes it: once per live tick, and once when it detaches.
#include <mutex>
#include <span>

#include "enriched/analyze.h"

namespace qm::enriched {

class EnrichedSlot {
 public:
  // `flush` receives each finished record, under the lock.
  explicit EnrichedSlot(EnrichedFlush flush) : flush_(std::move(flush)) {}

  void analyze(const reader::LiveTick& tick, std::span<const reader::LiveEvent> events) {
    std::lock_guard lock(mutex_);
    enriched_analyze_match(state_, tick, events, flush_);
  }

  // On detach: the record leaves the slot, which is then empty.
  void detach_flush() {
    std::lock_guard lock(mutex_);
    enriched_flush_pending(state_, flush_);
  }

  // For callers that inspect the record, such as the tests.
  template <class F>
  auto with_state(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }

 private:
  std::mutex mutex_;
  PendingState state_;
  EnrichedFlush flush_;
};

}  // namespace qm::enriched
