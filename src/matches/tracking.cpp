/*
 * Implements the in-flight set: one mutex guards the ids, and a condition variable tells waiters
 * that an id has left.
 */
#include "matches/tracking.h"

#include <thread>
#include "util/owned_threads.h"

namespace qm::matches {

void thread_sleep(Millis pause) { (void)this_thread_wait_for(pause); }

std::optional<InflightSet::Claim> InflightSet::claim(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (!ids_.insert(id).second) return std::nullopt;
  // The temporary claim is emptied by the move; otherwise its destructor would call remove while
  // the mutex is held.
  return Claim(this, id);
}

void InflightSet::remove(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
  }
  // All are woken since waiters may wait for different ids; the lock is released first so they can
  // take it at once.
  changed_.notify_all();
}

bool InflightSet::contains(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  return ids_.contains(id);
}

bool InflightSet::wait_absent(std::uint64_t id, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The set is checked before any waiting, so an absent id returns true at once, even with a zero
  // timeout.
  return changed_.wait_for(lock, timeout, [&] { return !ids_.contains(id); });
}

}  // namespace qm::matches
