#pragma once
// The one state of the match-ingestion page that every ingest worker and
// command shares: the last id-sync and check statuses, the throttling
// instants, the matches handed out for copying (the owed set), and the
// per-account rate-limit pauses. It is managed state of the application,
// created on first use, and everything in its `state` is read and changed
// under that one lock.
//
// Lock order: the IngestShared lock first, then the AppStore connection
// (settings are read and written while it is held). Match records are never
// loaded while it is held, and no request or thread start happens under it.
//
// C++ mutexes do not poison: a worker that throws while holding the lock
// releases it on unwinding, and later users go on with the state as it is.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell_interface/app_handle.h"
#include "ingest/check_status.h"
#include "ingest/sync_status.h"
#include "util/event.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "util/time.h"

namespace qm::ingest {

using AccountId = std::uint32_t;
using MatchId = std::uint64_t;
using InstantMap = std::map<AccountId, MonoTime>;

// An account's rate-limit pause: `drain` holds the matches still being
// watched, ascending when the pause command made it.
struct PauseRecord {
  bool paused = false;
  std::vector<MatchId> drain;
  friend bool operator==(const PauseRecord&, const PauseRecord&) = default;
};

// What the ingest lock guards.
struct IngestState {
  IngestSyncStatus last_sync;
  IngestCheckStatus last_check;
  std::optional<MonoTime> last_drain_check;
  InstantMap sync_requests;     // last id sync asked for, per account
  InstantMap public_fetches;    // last public-list fetch, per account
  std::set<std::pair<AccountId, MatchId>> owed;  // handed out for copying, not yet settled
  std::map<AccountId, MatchId> last_copied;
  std::map<AccountId, PauseRecord> pauses;
  InstantMap drain_progress;    // the pause clock of each draining account
  bool pause_restored = false;
  // The paste watch's cadence: how long after the last watch the next may
  // start, and when the last watch (and the last full one) ended.
  std::chrono::steady_clock::duration paste_watch_interval = std::chrono::seconds(1);
  std::optional<MonoTime> last_paste_watch_end;
  std::optional<MonoTime> last_full_paste_watch_end;
};

struct IngestShared {
  explicit IngestShared(const Clock& clock = system_clock()) : clock(&clock) {}

  // Monotonic and wall time of every ingest worker; tests move it by hand.
  const Clock* clock;
  // How the ingest workers pause between requests.
  std::function<void(Millis)> sleep = [](Millis pause) { (void)this_thread_wait_for(pause); };

  // Set while a sync runs (on the blocking pool); the one guard against two syncs
  // at once, whatever their accounts. Read and written without the lock.
  std::atomic<bool> sync_running{false};
  // Set while an "ingest-check" thread runs, and the request to stop it.
  std::atomic<bool> check_running{false};
  std::atomic<bool> check_cancel{false};
  // Set while an "ingest-paste-watch" thread exists; swapped on by the
  // trigger, cleared by the watch's end (or by a start that failed).
  std::atomic<bool> paste_watch_running{false};

  Locked<IngestState> state;

  // "ingest-check", "ingest-paste-watch" and its "paste-ingest-" threads.
  ThreadOwner threads{"ingest"};
};

// The application's IngestShared, created with the real clock by the first
// caller when none is managed yet.
std::shared_ptr<IngestShared> ingest_shared(const shell::AppHandle& app);

// Replaces the last status held in `member` with `status`, then sends it
// as `event` once the lock is released.
template <typename Status>
void ingest_status_publish(const shell::AppHandle& app, Status IngestState::*member, const Status& status,
                           const Event<Status>& event) {
  ingest_shared(app)->state.with([&](IngestState& state) { state.*member = status; });
  app.emit(event, status);
}

// Inserts or overwrites the account's instant; the caller holds the lock.
void ingest_sync_stamp(InstantMap& instants, AccountId account, MonoTime instant);

// What the copy commands do to the shared state, each under the lock:
// a match handed out joins the owed set and becomes the account's last
// copied id; a reset forgets the account's owed pairs and last copied id.
void ingest_copy_record(IngestShared& shared, AccountId account, MatchId match_id);
void ingest_copy_reset_account(IngestShared& shared, AccountId account);
// The account's last copied id, if any.
std::optional<MatchId> ingest_last_copied(IngestShared& shared, AccountId account);

// A copy of the match ids the owed set holds for the account.
std::set<MatchId> ingest_pause_queue_snapshot(IngestShared& shared, AccountId account);

// Whether the account is under a rate-limit pause.
bool ingest_account_paused(IngestShared& shared, AccountId account);

}  // namespace qm::ingest
