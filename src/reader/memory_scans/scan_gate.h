#pragma once
// The memory-scan gate: one heavy scan of the game's memory in the whole
// process at a time. A scan enters under its name and leaves when its guard
// goes; a scan that finds the gate taken takes its own fallback instead of
// waiting. The one priority scan, the metadata capture, waits a while and
// counts itself meanwhile; background scans step aside while that count is
// not zero, as if the gate were taken.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "util/result.h"
#include "util/time.h"

namespace qm::reader {

class ScanGate;

// Held while a scan runs; leaving happens exactly once, when the guard is
// released or destroyed, on every way out of the scan (exceptions too).
class [[nodiscard]] ScanGuard {
 public:
  ScanGuard(ScanGuard&& other) noexcept;
  ScanGuard& operator=(ScanGuard&& other) noexcept;
  ScanGuard(const ScanGuard&) = delete;
  ScanGuard& operator=(const ScanGuard&) = delete;
  ~ScanGuard() { release(); }

  bool priority() const { return priority_; }
  void release();

 private:
  friend class ScanGate;
  ScanGuard(ScanGate* gate, bool priority) : gate_(gate), priority_(priority) {}

  ScanGate* gate_;
  bool priority_;
};

struct ScanHolder {
  std::string_view name;
  double held_seconds = 0;
};

// "history (held 2.3s)", as failure reports name the scan in the way.
std::string scan_holder_text(const ScanHolder& holder);

// The pause of the priority scan between tries. Tests give a gate a manual
// clock and move it here instead of sleeping.
using ScanPause = std::function<void(Millis)>;
inline void scan_pause_sleep(Millis pause) { std::this_thread::sleep_for(pause); }

class ScanGate {
 public:
  static constexpr std::string_view kPriorityScan = "metadata-capture";
  static constexpr Millis kPriorityPatience{10'000};
  static constexpr Millis kPriorityRetry{50};
  static constexpr std::string_view kPriorityGaveUp = "a scan is already running — try again in a moment";

  // `clock` times the holder and the priority scan's patience.
  explicit ScanGate(const Clock& clock = system_clock()) : clock_(clock) {}
  ScanGate(const ScanGate&) = delete;
  ScanGate& operator=(const ScanGate&) = delete;

  // Never blocks or allocates. `name` must outlive the scan (a literal):
  // the gate keeps the view, not a copy. Nothing when another scan holds
  // the gate; then nothing changes.
  std::optional<ScanGuard> try_enter(std::string_view name);

  // For scans that give way to the priority scan: nothing while one waits
  // or runs, even when the gate happens to be free.
  std::optional<ScanGuard> try_enter_background(std::string_view name);

  // The metadata capture's way in: counts itself as pending, then tries
  // every 50 ms for 10 s; leaving its guard takes the count back, and so
  // does giving up.
  Result<ScanGuard> enter_priority(const ScanPause& pause = scan_pause_sleep);

  // Called by the guard.
  void leave(bool priority);

  // Who holds the gate and for how long; nothing while it is free (or in
  // the moment before an entering scan has recorded itself).
  std::optional<ScanHolder> holder() const;

  // Priority scans waiting for or holding the gate. Background scans that
  // walk memory in chunks read it between chunks and stop when it rises.
  std::int64_t priority_pending() const { return priority_pending_.load(); }

 private:
  const Clock& clock_;
  std::atomic<bool> busy_{false};
  mutable std::mutex holder_mutex_;
  std::optional<std::pair<std::string_view, MonoTime>> holder_;
  std::atomic<std::int64_t> priority_pending_{0};
};

// The process-wide gate every scan of the program shares, created on first
// use and never destroyed, and its operations by the names scans use.
ScanGate& scan_gate();
inline std::optional<ScanGuard> scan_gate_try_enter(std::string_view name) { return scan_gate().try_enter(name); }
inline std::optional<ScanHolder> scan_gate_holder() { return scan_gate().holder(); }
inline std::int64_t scan_gate_pending() { return scan_gate().priority_pending(); }

}  // namespace qm::reader
