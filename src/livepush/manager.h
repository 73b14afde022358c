#pragma once
// Live match reports. While the signed-in user plays, the poller's tick
// publishes a report of the match at once and refreshes it at most once a
// minute; when the match is no longer watched an end message withdraws it.
// The "live-push" worker sends them one at a time, in order, so the poller
// never waits on the network. A 403 from the backend pauses that match for
// the rest of the run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "livepush/live_snapshot.h"
#include "shell_interface/app_handle.h"
#include "util/channel.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::livepush {

inline constexpr std::chrono::seconds kReportRefresh{60};
inline constexpr std::string_view kLiveReportPath = "/rarivuzaz/live-report";
inline constexpr std::string_view kReportedPhase = "GameInProgress";

struct LivePushMessage {
  std::string body;
  std::uint64_t match_id = 0;
  bool ended = false;
};

using PausedMatch = std::shared_ptr<std::atomic<std::uint64_t>>;

struct LivePushManager {
  explicit LivePushManager(const Clock& clock) : clock(clock) {}

  // The match the backend refused (0: none); only the worker touches it.
  PausedMatch paused_match_id = std::make_shared<std::atomic<std::uint64_t>>(0);

  // Lock order: the state lock, then the sender lock.
  Locked<Sender<LivePushMessage>> sender;

  struct Publication {
    std::uint64_t match_id = 0;
    std::uint64_t reporter_account_id = 0;
    std::optional<MonoTime> last_sent;  // absent: no report is live
  };
  Locked<Publication> state;

  // Bumped by livepush_apply under the state lock; a tick whose reading
  // predates a bump does nothing.
  std::atomic<std::uint64_t> generation{0};

  const Clock& clock;

  // "live-push". Its stop ends the worker's channel, and with it the worker.
  ThreadOwner threads{"livepush"};
};

// The manager with its worker started; fails only when the thread cannot be.
Result<std::shared_ptr<LivePushManager>> livepush_manager_new(const Clock& clock = system_clock());

// The manager and the receiving end its worker would serve, no thread.
std::pair<std::shared_ptr<LivePushManager>, Receiver<LivePushMessage>> livepush_manager_unstarted(const Clock& clock);

// What one tick reads before it takes the state lock.
struct LivePushReading {
  std::uint64_t generation = 0;
  bool signed_in = false;
  std::uint64_t account_id = 0;
  std::optional<std::uint64_t> active_match;  // set when the report is active
};

// Without a store the feature reads as off and nobody as signed in.
LivePushReading livepush_read(store::AppStore* store, const LivePushManager& manager, const LiveSnapshot& snapshot);
// Moves the publication state by one reading, queuing what it calls for.
void livepush_commit(LivePushManager& manager, const LivePushReading& reading, const LiveSnapshot& snapshot);

// The poller's calls: once per tick after a live read, and when it detaches;
// `store` holds the preferences and the sign-in (none: off, signed out).
void livepush_on_tick(LivePushManager& manager, store::AppStore* store, const LiveSnapshot& snapshot);
void livepush_withdraw(LivePushManager& manager, store::AppStore* store);
// The same on the application's managed manager and store (nothing without
// a manager).
void livepush_on_tick(const shell::AppHandle& app, const LiveSnapshot& snapshot);
void livepush_withdraw(const shell::AppHandle& app);

// After the user changed the social preferences: with the feature off, the
// live report is withdrawn at once.
void livepush_apply(LivePushManager& manager, store::AppStore* store);

// The body of the "live-push" thread; ends once every sender is gone.
void livepush_thread(Receiver<LivePushMessage> receiver, PausedMatch paused_match_id);

}  // namespace qm::livepush
