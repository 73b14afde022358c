#pragma once
// The one state of the match-ingestion page that every ingest worker and
// command shares: the last id-sync and check statuses, the throttling
// instants, the matches handed out for copying (the owed set), and the
// per-account rate-limit pauses; and what the ingest works with, given when
// it is made (the start-up makes it and manages it). Everything in its
// `state` is read and changed under that one lock.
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

#include "ingest/check_status.h"
#include "ingest/sync_status.h"
#include "matches/match_work.h"
#include "shell_interface/event_sender.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "util/time.h"

namespace qm::ingest {

struct IngestHistoryView;
struct IngestMatchSources;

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

// What the ingest works with: the work on matches (its store is the
// ingest's, empty before app.db opens, and then the ingest reads and writes
// nothing), the page's two events, the harvest as the page reads it (empty:
// no history manager) and the sources of one match's ingest (empty: the real
// ones, over the reader's scan memory).
struct IngestWork {
  matches::MatchWork matches;
  shell::EventSender<IngestSyncStatus> sync_event;
  shell::EventSender<IngestCheckStatus> check_event;
  std::shared_ptr<const IngestHistoryView> history;
  std::shared_ptr<const IngestMatchSources> match_sources;

  store::AppStore* store() const { return matches.store.get(); }
};

struct IngestShared {
  explicit IngestShared(IngestWork work = {}, const Clock& clock = system_clock())
      : work(std::move(work)), clock(&clock) {}

  // Given when it is made; tests set a slot before the first call.
  IngestWork work;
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

// Replaces the last status held in `member` with `status`, then sends it
// with `send` once the lock is released.
template <typename Status>
void ingest_status_publish(IngestShared& shared, Status IngestState::*member, const Status& status,
                           const shell::EventSender<Status>& send) {
  shared.state.with([&](IngestState& state) { state.*member = status; });
  send(status);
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
