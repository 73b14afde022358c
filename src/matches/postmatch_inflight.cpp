/*
 * Keeps one process-wide set of match ids behind a mutex, where an insert tests and claims an id
 * under a single lock. The claim object does not insert: its creator must first have had a true
 * insert, or the destructor would release another worker's id.
 */
#include "matches/postmatch_inflight.h"

#include <mutex>
#include <unordered_set>

namespace qm::matches {
namespace {

struct InflightSet {
  std::mutex mutex;
  std::unordered_set<std::uint64_t> ids;
};

InflightSet& inflight() {
  static InflightSet set;
  return set;
}

}  // namespace

// A moved-from claim no longer holds, so only the last owner removes the id.
InflightClaim::~InflightClaim() {
  if (held_) postmatch_inflight_remove(match_id_);
}

bool postmatch_inflight_insert(std::uint64_t match_id) {
  InflightSet& set = inflight();
  std::lock_guard lock(set.mutex);
  return set.ids.insert(match_id).second;
}

void postmatch_inflight_remove(std::uint64_t match_id) {
  InflightSet& set = inflight();
  std::lock_guard lock(set.mutex);
  set.ids.erase(match_id);
}

bool postmatch_inflight_contains(std::uint64_t match_id) {
  InflightSet& set = inflight();
  std::lock_guard lock(set.mutex);
  return set.ids.contains(match_id);
}

bool postmatch_inflight_any() {
  InflightSet& set = inflight();
  std::lock_guard lock(set.mutex);
  return !set.ids.empty();
}

}  // namespace qm::matches
