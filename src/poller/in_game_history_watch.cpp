/*
 * Follows the game's salts cache and turns its entries into match records, follow-ups, post-game
 * workers and heals. Each tick goes from the attached game to the cache's address, then its
 * header, and walks the entries only when that header differs from the last one walked. An entry
 * without a record starts the new-match path; one with a record may be healed on a thread of its
 * own. What was seen is forgotten when the game goes or the cache stops making sense, while the
 * heal times stay.
 */
#include "poller/in_game_history_watch.h"

#include <fmt/format.h>

#include "matches/in_game_history_record.h"
#include "matches/match_work.h"
#include "matches/metadata_ingest.h"
#include "matches/record_store.h"
#include "matches/salts_submit.h"
#include "platform/steam_registry.h"
#include "poller/poller.h"
#include "poller/poller_log.h"
#include "reader/core/game_target.h"
#include "reader/core/reader_scans.h"
#include "reader/memory_scans/salts_cache.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/reader.h"
#include "store/app_store.h"
#include "util/owned_threads.h"

namespace qm::poller {
namespace {

// A record is confirmed by the public service when it says so or has moved
// past it, and by the backend when it is `available`.
HealWork heal_work_for(const SaltsCacheEntry& entry, const Json& record) {
  // Both parts start as due, so a record that is not an object is healed in full. With status
  // "deadlock_ingested" and neither flag true, only the backend part stays due.
  HealWork work{entry.match_id, entry.salts.cluster, entry.salts.metadata_salt, true, true};
  if (!record.is_object()) return work;
  const auto status = json_string(record, "status");
  work.deadlock_ingest = !(json_bool(record, "deadlockIngested") == true || status == "deadlock_ingested");
  work.quillmarsh_ingest = !(json_bool(record, "quillmarshIngested") == true || status == "available");
  return work;
}

}  // namespace

HistoryWatchOps history_watch_ops_real(ScanMemoryNow scans) {
  // The heal starter, clock and sleep keep their defaults, so heals run on threads the watcher
  // owns.
  HistoryWatchOps ops;
  ops.active_user = [] { return platform::steam_active_user(); };
  ops.details_followup = matches::match_details_followup;
  ops.postmatch = postmatch_ops_real(std::move(scans));
  return ops;
}

void in_game_history_heal(const matches::MatchWork& records, const HealWork& heal) {
  if (heal.deadlock_ingest) matches::match_salts_submit_public(records, heal.match_id, heal.cluster, heal.metadata_salt);
  if (!heal.quillmarsh_ingest) return;
  // Only the backend part needs the cached metadata. Without a `match_info` in it nothing is sent
  // there, and the record stays due for a later heal.
  const Json cached = reader::cached_metadata_json(*records.scans(), heal.match_id);
  if (cached.is_object() && cached.contains("match_info"))
    (void)matches::match_metadata_ingest(records, heal.match_id, cached);
}

InGameHistoryWatcher::InGameHistoryWatcher(PostmatchWork work, std::shared_ptr<reader::GameReader> reader,
                                           HistoryWatchOps ops)
    : work_(std::move(work)), reader_(std::move(reader)), ops_(std::move(ops)) {}

// Dropping the last header makes the next readable one count as changed, and clearing the seen set
// lets each match have its follow-up again. The heal times are left alone, so a reset does not
// shorten the 120 s between heals of a match.
void InGameHistoryWatcher::reset() {
  if (reader_) reader::salts_cache_anchor_forget(*reader_->scan_memory());
  last_header_.reset();
  seen_.clear();
}

std::chrono::seconds InGameHistoryWatcher::tick() {
  // Copies only: the lock is never held across a read of the game.
  const auto target = reader_ ? reader::game_target_get(*reader_) : std::nullopt;
  if (!target) {
    reset();
    return kHistoryWatchIdle;
  }
  // Held for the whole tick: a reset meanwhile drops the reader's own hold.
  const std::shared_ptr<reader::ScanMemory> scans = reader_->scan_memory();
  const std::uint64_t anchor_at = reader::salts_cache_anchor_get(*scans);
  if (anchor_at == 0) return kHistoryWatchWaiting;

  const std::optional<SaltsCacheHeader> header = reader::salts_cache_header_read(target->pid, anchor_at);
  // An empty `last_header_` differs from any header that was read, so the first one after a reset
  // leads to a walk.
  if (!header || header == last_header_) return kHistoryWatchCadence;

  const auto entries = salts_cache_poll(*scans, target->pid, target->client_base, anchor_at);
  if (!entries) {
    log::info(kPollerTarget, "in-game-history: header poisoned, dropping it to re-anchor");
    reset();
    return kHistoryWatchCadence;
  }
  // Kept only after a walk that succeeded, but before the checks below: an empty cache or a
  // missing store is not walked again until the header changes.
  last_header_ = header;
  if (entries->empty()) return kHistoryWatchCadence;
  if (!work_.matches.store) return kHistoryWatchCadence;
  // Asked once per walk, so all entries of this walk are recorded for the same account.
  const std::optional<std::uint32_t> account = ops_.active_user();
  for (const SaltsCacheEntry& entry : *entries) handle_entry(entry, account, target->pid, target->client_base);
  return kHistoryWatchCadence;
}

void InGameHistoryWatcher::handle_entry(const SaltsCacheEntry& entry, std::optional<std::uint32_t> account,
                                        std::uint32_t pid, std::uint64_t client_base) {
  store::AppStore* store = work_.matches.store.get();
  if (!store) return;
  const std::optional<Json> record = matches::match_record_load(*store, std::to_string(entry.match_id));
  if (!record) {
    log::info(kPollerTarget, "in-game-history: new match {} (cid={} mid={})", entry.match_id, entry.salts.cluster,
              entry.salts.metadata_salt);
    // Account 0 counts as no account: both none and 0 are passed on as false with 0.
    const bool account_present = account.has_value() && *account != 0;
    (void)matches::match_record_from_in_game_history(work_.matches, entry.match_id, entry.salts.cluster,
                                                     entry.salts.metadata_salt, account_present,
                                                     account.value_or(0));
    // Runs whether or not the record could be made, as the result above is dropped.
    follow_up_once(entry);
    // Its own guard refuses a second worker for a match whose worker runs.
    postmatch_worker_spawn(work_, pid, client_base, entry.match_id, ops_.postmatch);
    return;
  }
  // A match that already had a record still gets its follow-up the first time this watcher meets
  // it, for example after a restart.
  follow_up_once(entry);
  heal_if_due(entry, *record);
}

void InGameHistoryWatcher::follow_up_once(const SaltsCacheEntry& entry) {
  // The insert tests and marks in one step, and the mark is set before the follow-up is called.
  if (seen_.insert(entry.match_id).second) ops_.details_followup(work_.matches, entry.match_id, entry.salts);
}

void InGameHistoryWatcher::heal_if_due(const SaltsCacheEntry& entry, const Json& record) {
  const HealWork work = heal_work_for(entry, record);
  if (!work.deadlock_ingest && !work.quillmarsh_ingest) return;
  const MonoTime now = ops_.clock->mono();
  // The interval is a minimum, not a timer, since entries are handled only after a header change.
  // Whole seconds are compared: 119.9 s counts as 119 and is too early, 120 s is due.
  if (auto last = heal_times_.find(entry.match_id); last != heal_times_.end()) {
    const auto since = std::max(now - last->second, MonoTime::duration::zero());
    if (std::chrono::duration_cast<std::chrono::seconds>(since) < kHealInterval) return;
  }
  // Noted before the thread starts, so a heal that fails to start also waits out the interval.
  heal_times_[entry.match_id] = now;
  log::info(kPollerTarget,
            "in-game-history: healing tracked match {} (salts now resident; deadlock_ingest={} quillmarsh_ingest={})",
            entry.match_id, work.deadlock_ingest, work.quillmarsh_ingest);
  // Captures copies, because the entry and this call are gone while the thread may still run.
  auto body = [records = work_.matches, work] { in_game_history_heal(records, work); };
  auto started = ops_.start_heal ? ops_.start_heal(std::move(body))
                                 : heals_.start(fmt::format("match-heal-{}", entry.match_id), std::move(body));
  if (!started)
    log::warn(kPollerTarget, "in-game-history: could not start the heal of match {}: {}", entry.match_id,
              started.error());
}

namespace {

RepeatingTask watch_ticks(std::shared_ptr<InGameHistoryWatcher> watcher) {
  // The closure shares ownership of the watcher, which keeps it alive between ticks; the pause
  // tick() returns sets the pace.
  return RepeatingTask::paced([watcher = std::move(watcher)]() -> std::optional<RepeatingTask::Pause> {
           return watcher->tick();
         },
         kHistoryWatchCadence)
      .runs(RepeatingTask::Runs::on_pool);
}

}  // namespace

void in_game_history_watch(PostmatchWork work, std::shared_ptr<reader::GameReader> reader, HistoryWatchOps ops) {
  // Copied out first, because `ops` is moved into the watcher on the next line.
  Sleeper sleep = ops.sleep;
  watch_ticks(std::make_shared<InGameHistoryWatcher>(std::move(work), std::move(reader), std::move(ops)))
      .run([&sleep](RepeatingTask::Pause pause) {
        // The stop is checked after the pause, so a request made during it prevents another tick.
        sleep(pause);
        return this_thread_stop_requested();
      });
}

RepeatingTask in_game_history_watch_task(PostmatchWork work, std::shared_ptr<reader::GameReader> reader) {
  // The watch outlives every game: its reads take the memory of the game
  // attached to when they run.
  HistoryWatchOps ops = history_watch_ops_real(reader::scan_memory_now(reader));
  return watch_ticks(std::make_shared<InGameHistoryWatcher>(std::move(work), std::move(reader), std::move(ops)));
}

}  // namespace qm::poller
