#pragma once
// The "friends" worker: it takes the manager's messages one at a time,
// scans the game's memory for the friends list when the schedule allows,
// folds the scans into one list and publishes it as the `friends` event
// when it changed. Every scan runs on this thread; a message that arrives
// meanwhile waits in the channel.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "friends/manager.h"
#include "friends/merge.h"
#include "friends/scan_result.h"
#include "friends/snapshot.h"
#include "reader/reader.h"
#include "shell_interface/event_sender.h"
#include "util/channel.h"
#include "util/time.h"

namespace qm::friends {

inline constexpr std::chrono::seconds kFriendsScanInterval{20};
inline constexpr std::chrono::seconds kFullSweepPause{60};
inline constexpr std::uint32_t kFailedSweepsToPark = 2;
// While no list has been found since the attach, the game may simply not
// have laid it yet (it does so a little after reaching its menus): every
// counted scan sweeps in full, so the list shows within one scan interval
// of being laid, and the search parks after as long as it otherwise would.
inline constexpr std::uint32_t kFailedFirstLookSweepsToPark = 4;

struct FriendsWorkerState {
  std::optional<GameTarget> target;  // the last target; never cleared
  FriendsSnapshot snapshot;          // the last published document
  std::optional<MonoTime> last_scan;       // the last counted scan (Found or NotFound)
  std::optional<MonoTime> full_sweep_due;  // no full sweep before then
  MergedFriends merged;
  std::uint64_t seq_counter = 0;  // never reset
  std::uint32_t failed_sweeps = 0;
  bool active = false;
  bool parked = false;

  // What the worker runs on: the scan, the monotonic clock, and where a
  // changed document goes (the `friends` event).
  FriendsScan scan;
  const Clock* clock = &system_clock();
  std::function<void(const FriendsSnapshot&)> publish;
};

// What the worker is given when it starts: where a changed document goes,
// and the scan memory of the game attached when a scan runs (asked for at
// each scan: every attach starts a memory of its own; none: the memory of
// no game).
struct FriendsWork {
  shell::EventSender<FriendsSnapshot> friends_event;
  reader::ScanMemoryNow scans_now;
};

// Serves the channel until every sender is gone. Without a scan it runs
// the game reader's, over the work's scan memory.
void friends_worker(FriendsWork work, Receiver<FriendsCommand> commands,
                    std::shared_ptr<FriendsSharedSnapshot> snapshot, FriendsScan scan = {},
                    const Clock& clock = system_clock());

// One message, as the worker takes it.
void friends_handle(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                    const FriendsCommand& command);

// The timed scan of a target: at most one counted scan every 20 seconds,
// none while parked.
void friends_tick(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                  std::uint32_t pid, std::uint32_t account_id);

// The parking rules over one result; the list to merge, or nothing when
// the scan does not count. A NotFound counts, with an empty list.
std::optional<std::vector<FriendEntry>> friends_scan_outcome(FriendsWorkerState& state, FriendsScanResult result,
                                                             bool manual);

// Builds the scan snapshot of `friends` and publishes it when it changed.
void friends_apply_scan(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state,
                        std::uint32_t account_id, std::vector<FriendEntry> friends);

// Back to the empty snapshot, published when it changed; `seq_counter` stays.
void friends_emit_state(FriendsSharedSnapshot& snapshot, FriendsWorkerState& state);

// The `friends` event: the snapshot as the interface is shown it.
void friends_emit(const shell::EventSender<FriendsSnapshot>& friends_event, const FriendsSnapshot& snapshot);

}  // namespace qm::friends
