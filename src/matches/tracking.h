#pragma once
// What the tracker's background work reads the time from and waits with,
// and the state it keeps for the whole run: the sets of matches whose
// availability poll or metadata ingest is running, the pauses of the
// details and builds uploads, and the wait of a failing salts submission. The program runs on one instance for its
// whole life; a test manages a fresh one on its application, with a manual
// clock and a sleeper that moves it, so an hour passes without waiting.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include "matches/retry_backoff.h"
#include "util/owned_threads.h"
#include "util/time.h"

namespace qm::matches {

using Sleeper = std::function<void(Millis)>;

// Pauses the calling thread; its owner's stop ends the pause early.
void thread_sleep(Millis pause);

// Match ids with one piece of work running each. A claim holds its id in
// the set until the claim is dropped, on whatever way its holder leaves.
class InflightSet {
 public:
  class Claim {
   public:
    Claim(InflightSet* set, std::uint64_t id) : set_(set), id_(id) {}
    Claim(Claim&& other) noexcept : set_(std::exchange(other.set_, nullptr)), id_(other.id_) {}
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
      if (set_) set_->remove(id_);
    }

   private:
    InflightSet* set_;
    std::uint64_t id_;
  };

  // Nothing when the id is in the set already.
  std::optional<Claim> claim(std::uint64_t id);
  // Removing an id that is not there does nothing.
  void remove(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  // Waits until the id has left the set; false when `timeout` passed first.
  bool wait_absent(std::uint64_t id, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::unordered_set<std::uint64_t> ids_;
};

// The details and builds uploads stop for an hour when the backend says it
// lacks their endpoint. Read and written without a lock: the last write wins.
struct UploadPauses {
  std::atomic<std::uint32_t> details_endpoint_misses{0};
  std::atomic<std::int64_t> details_pause_started_at{0};  // ms since 1970
  std::atomic<std::int64_t> builds_pause_started_at{0};   // ms since 1970; 0 not paused
};

class MatchTracking {
 public:
  explicit MatchTracking(const Clock& clock = system_clock(), Sleeper sleep = thread_sleep)
      : clock_(clock), sleep_(std::move(sleep)) {}
  MatchTracking(const MatchTracking&) = delete;
  MatchTracking& operator=(const MatchTracking&) = delete;

  const Clock& clock() const { return clock_; }
  // Milliseconds since 1970 as the signed value the records keep.
  std::int64_t now_ms() const { return static_cast<std::int64_t>(clock_.unix_ms()); }
  void sleep(Millis pause) const { sleep_(pause); }

  InflightSet& avail_inflight() { return avail_inflight_; }
  InflightSet& ingest_inflight() { return ingest_inflight_; }
  UploadPauses& pauses() { return pauses_; }
  // The public salts submission's retries, per match.
  RetryBackoff& salts_retries() { return salts_retries_; }
  // The threads of the work on matches in flight: the availability polls,
  // the history discovery and the post-game workers.
  ThreadOwner& threads() { return threads_; }

 private:
  const Clock& clock_;
  Sleeper sleep_;
  InflightSet avail_inflight_;
  InflightSet ingest_inflight_;
  UploadPauses pauses_;
  RetryBackoff salts_retries_;
  ThreadOwner threads_{"match-tracking"};
};

}  // namespace qm::matches
