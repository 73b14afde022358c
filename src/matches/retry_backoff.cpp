/*
 * Hands out one turn per id at a time and turns its outcome into the wait before the next.
 * try_begin marks the entry as running, and end clears that mark for every outcome. The first
 * report takes the owner pointer, so the destructor then finds null and does nothing.
 */
#include "matches/retry_backoff.h"

#include <algorithm>
#include <utility>

namespace qm::matches {

// Emptying the source matters in try_begin: its temporary Turn dies while mutex_ is still held,
// and a live owner there would call end and lock the same mutex again.
RetryBackoff::Turn::Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}

RetryBackoff::Turn::~Turn() {
  if (owner_) owner_->end(id_, Outcome::Dropped, MonoTime{});
}

void RetryBackoff::Turn::succeeded() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->end(id_, Outcome::Succeeded, MonoTime{});
}

void RetryBackoff::Turn::failed(MonoTime now) {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->end(id_, Outcome::Failed, now);
}

std::optional<RetryBackoff::Turn> RetryBackoff::try_begin(std::uint64_t id, MonoTime now) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[id];
  if (entry.running || (entry.failures > 0 && now < entry.next_try)) return std::nullopt;
  entry.running = true;
  return Turn(this, id);
}

void RetryBackoff::end(std::uint64_t id, Outcome outcome, MonoTime now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& entry = it->second;
  entry.running = false;
  if (outcome == Outcome::Failed) {
    // 5 s, 10 s, 20 s, ...; the shift stops growing long after the longest
    // pause is reached.
    const int doublings = std::min(entry.failures, 16);
    // Counted after the shift was taken, so the first failure waits 5 s with the default pauses;
    // the seventh would reach 320 s and is cut to 300 s.
    entry.failures += 1;
    entry.next_try = now + std::min<Millis>(first_ * (1LL << doublings), longest_);
  } else if (outcome == Outcome::Succeeded || entry.failures == 0) {
    // A first try that was dropped leaves no entry behind; a drop after failures keeps both the
    // count and the wait.
    entries_.erase(it);
  }
}

}  // namespace qm::matches
