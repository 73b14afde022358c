/*
 * Admits one scan at a time and hands the holder a guard that frees the gate on release. The
 * atomic busy flag alone decides who enters; the holder record under the mutex only tells who is
 * inside. A pending count turns background scans away while a priority scan waits or runs.
 */
#include "reader/memory_scans/scan_gate.h"

#include <utility>

#include <fmt/format.h>

namespace qm::reader {

ScanGuard::ScanGuard(ScanGuard&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), priority_(other.priority_) {}

ScanGuard& ScanGuard::operator=(ScanGuard&& other) noexcept {
  if (this != &other) {
    release();
    gate_ = std::exchange(other.gate_, nullptr);
    priority_ = other.priority_;
  }
  return *this;
}

void ScanGuard::release() {
  // Clearing the pointer first makes a second release, or one on a moved-from guard, do nothing.
  if (ScanGate* gate = std::exchange(gate_, nullptr)) gate->leave(priority_);
}

std::string scan_holder_text(const ScanHolder& holder) {
  return fmt::format("{} (held {:.1f}s)", holder.name, holder.held_seconds);
}

std::optional<ScanGuard> ScanGate::try_enter(std::string_view name) {
  if (busy_.exchange(true, std::memory_order_acq_rel)) return std::nullopt;
  MonoTime since = clock_.mono();
  {
    std::lock_guard lock(holder_mutex_);
    holder_.emplace(name, since);
  }
  return ScanGuard(this, false);
}

std::optional<ScanGuard> ScanGate::try_enter_background(std::string_view name) {
  if (priority_pending_.load() != 0) return std::nullopt;
  return try_enter(name);
}

Result<ScanGuard> ScanGate::enter_priority(const ScanPause& pause) {
  // Raised before the first try, so no new background scan slips in between retries. It is taken
  // back on giving up or in leave().
  priority_pending_.fetch_add(1);
  const MonoTime deadline = clock_.mono() + kPriorityPatience;
  while (true) {
    if (auto guard = try_enter(kPriorityScan)) {
      guard->priority_ = true;  // leaving now also takes the count back
      return std::move(*guard);
    }
    // Checked after the try, so even a late caller gets one attempt.
    if (clock_.mono() >= deadline) {
      priority_pending_.fetch_sub(1);
      return Err(std::string(kPriorityGaveUp));
    }
    pause(kPriorityRetry);
  }
}

void ScanGate::leave(bool priority) {
  {
    std::lock_guard lock(holder_mutex_);
    // Must come before the busy flag is cleared, or it could erase the next holder's entry.
    holder_.reset();
  }
  busy_.store(false, std::memory_order_release);
  if (priority) priority_pending_.fetch_sub(1);
}

std::optional<ScanHolder> ScanGate::holder() const {
  std::lock_guard lock(holder_mutex_);
  if (!holder_) return std::nullopt;
  std::chrono::duration<double> held = clock_.mono() - holder_->second;
  return ScanHolder{holder_->first, held.count()};
}

ScanGate& scan_gate() {
  // Never deleted, so guards released during program exit still find the gate.
  static ScanGate* const gate = new ScanGate();
  return *gate;
}

}  // namespace qm::reader
