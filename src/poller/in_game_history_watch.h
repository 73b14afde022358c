#pragma once
// The "match-discovery" watcher: once a second it looks at the game's
// resident salts cache (at the address a salts scan recorded in the
// reader's scan memory) and treats
// every match there as seen in the game's own history. A match without a
// record gets one, its details follow-up and a post-game worker; a tracked
// match that the public match-data service or the backend has not
// confirmed yet is healed, at most every 120 s. The walk runs only when the
// cache's header changed. The watcher copies what it needs from the reader
// under its lock and reads the game through a handle of its own, so it
// never waits on the poller's read.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "reader/reader.h"
#include "matches/enrichment_events.h"
#include "matches/match_work.h"
#include "poller/pacing.h"
#include "poller/postmatch_worker.h"
#include "poller/salts_cache_poll.h"
#include "util/json.h"
#include "util/owned_threads.h"
#include "util/repeating_task.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::poller {

inline constexpr std::chrono::seconds kHistoryWatchCadence{1};
// While there is nothing to watch the watcher sleeps longer: with the game
// attached but its cache not found yet, 5 s; with no game, 15 s (as long as
// the poller waits between its attach attempts then). An idle program is
// not woken every second to learn that no game runs.
inline constexpr std::chrono::seconds kHistoryWatchWaiting{5};
inline constexpr std::chrono::seconds kHistoryWatchIdle{15};
inline constexpr std::chrono::seconds kHealInterval{120};

// What the watcher calls beyond the game's memory and the record store;
// real by default, scripted in tests.
struct HistoryWatchOps {
  std::function<std::optional<std::uint32_t>()> active_user;
  std::function<void(const matches::MatchWork& work, std::uint64_t match_id, const matches::MatchSalts& salts)>
      details_followup;
  // Starts the post-game worker with these operations.
  PostmatchOps postmatch;
  // Starts a heal's thread. None: a "match-heal-<match id>" thread of the
  // watcher's own.
  std::function<Result<void>(std::function<void()> body)> start_heal;
  const Clock* clock = &system_clock();
  Sleeper sleep = monotonic_sleep;
};

// The real operations; the post-game workers they start scan over `scans`.
HistoryWatchOps history_watch_ops_real(ScanMemoryNow scans);

// What a heal does for a tracked match: the salts again to the public
// service, the cached metadata again to the backend.
struct HealWork {
  std::uint64_t match_id = 0;
  std::uint32_t cluster = 0;
  std::uint32_t metadata_salt = 0;
  bool deadlock_ingest = false;
  bool quillmarsh_ingest = false;
};

// The heal thread's body; blocks for the requests.
void in_game_history_heal(const matches::MatchWork& records, const HealWork& heal);

class InGameHistoryWatcher {
 public:
  // `work` holds the match records the watcher makes and heals (without a
  // store it leaves them alone) and what its post-game workers use.
  InGameHistoryWatcher(PostmatchWork work, std::shared_ptr<reader::GameReader> reader, HistoryWatchOps ops);

  // One tick without its sleep; the pause before the next.
  std::chrono::seconds tick();

  bool seen(std::uint64_t match_id) const { return seen_.contains(match_id); }
  std::size_t seen_count() const { return seen_.size(); }

 private:
  void reset();
  void handle_entry(const SaltsCacheEntry& entry, std::optional<std::uint32_t> account, std::uint32_t pid,
                    std::uint64_t client_base);
  void follow_up_once(const SaltsCacheEntry& entry);
  void heal_if_due(const SaltsCacheEntry& entry, const Json& record);

  PostmatchWork work_;
  std::shared_ptr<reader::GameReader> reader_;
  HistoryWatchOps ops_;
  std::optional<SaltsCacheHeader> last_header_;
  std::unordered_set<std::uint64_t> seen_;
  std::unordered_map<std::uint64_t, MonoTime> heal_times_;
  ThreadOwner heals_{"match-heals"};
};

// The ticks on the calling thread, at the pace each tick asks for, paused by
// the operations' sleep, until its owner asks it to stop; for a test.
void in_game_history_watch(PostmatchWork work, std::shared_ptr<reader::GameReader> reader, HistoryWatchOps ops);

}  // namespace qm::poller
