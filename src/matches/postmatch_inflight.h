#pragma once
// The matches whose post-game worker runs now: one worker per match. An id
// is in the set from the spawn to the worker's last step; the claim that
// put it there takes it out again on every way out of the worker, a fault
// and a thread that never started included. Readers (the pass steps' idle
// rule, the on-demand commands) ask whether a match is in flight.
#include <cstdint>

namespace qm::matches {

// Holds one id in the set while it lives.
class [[nodiscard]] InflightClaim {
 public:
  explicit InflightClaim(std::uint64_t match_id) : match_id_(match_id) {}
  InflightClaim(InflightClaim&& other) noexcept : match_id_(other.match_id_), held_(other.held_) { other.held_ = false; }
  InflightClaim(const InflightClaim&) = delete;
  InflightClaim& operator=(const InflightClaim&) = delete;
  InflightClaim& operator=(InflightClaim&&) = delete;
  ~InflightClaim();

 private:
  std::uint64_t match_id_;
  bool held_ = true;
};

// True when the id was not in the set and now is; false when a worker for
// it already runs.
[[nodiscard]] bool postmatch_inflight_insert(std::uint64_t match_id);
void postmatch_inflight_remove(std::uint64_t match_id);
bool postmatch_inflight_contains(std::uint64_t match_id);
// Whether any post-game worker runs.
bool postmatch_inflight_any();

}  // namespace qm::matches
