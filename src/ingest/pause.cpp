/*
 * Keeps, per account, a list of matches to wait for after a rate limit and gives up on them when
 * none settles for too long. Pausing fills the list, the tick shortens it as match records settle,
 * and a stall or a resume empties it through the same drain function. Pauses, owed pairs and
 * progress stamps share the IngestState lock. Match records are read outside that lock, so the
 * tick works on a copy and locks again to store the result.
 */
#include "ingest/pause.h"

#include <chrono>

#include "ingest/id_sync.h"
#include "ingest/ingest_log.h"
#include "ingest/pause_setting.h"
#include "matches/match_status.h"
#include "matches/record_store.h"
#include "matches/stages.h"
#include "store/settings.h"

namespace qm::ingest {
namespace {

using namespace std::chrono_literals;

constexpr auto kTickInterval = 5s;
// A gap between checks longer than this restarts the stall count. With checks at 0 s and 40 s, the
// 40 s in which no check ran do not count toward the 180 s.
constexpr auto kRestampAfter = 30s;
constexpr auto kStallAfter = 180s;

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Persists when the ingest has a store; `state` is under the caller's lock.
void persist_locked(const IngestShared& shared, const IngestState& state) {
  if (store::AppStore* store = shared.work.store()) ingest_pause_persist(*store, state.pauses);
}

std::vector<MatchId> unsettled_of(const std::vector<MatchId>& ids, store::AppStore& store) {
  std::vector<MatchId> unsettled;
  std::size_t position = 0;
  while (auto id = ingest_pause_first_unsettled(ids, position, store)) unsettled.push_back(*id);
  return unsettled;
}

void announce_needs_action(const matches::MatchWork& work, AccountId account, const std::vector<MatchId>& ids) {
  log::info(kIngestTarget, "ingest pause: account {}: {} matches back to Needs Action", account, ids.size());
  for (MatchId id : ids) {
    matches::match_record_mark_stage(work, id, "needsHistoryOpen");
    matches::match_status_emit(work.status, std::to_string(id), "played");
  }
}

}  // namespace

void ingest_pause_restore(IngestShared& shared) {
  shared.state.with([&](IngestState& state) {
    if (state.pause_restored) return;
    // Set before the store is looked up, so one attempt is made per process, even when it finds no
    // store or setting.
    state.pause_restored = true;
    store::AppStore* store = shared.work.store();
    if (!store) return;
    auto text = store::settings_get(*store, kPauseSettingKey);
    if (!text) return;
    for (auto& [account, record] : pause_setting_read(*text)) {
      // Putting the drain back among the owed pairs lets the paste watch look for these matches
      // again after a restart.
      for (MatchId id : record.drain) state.owed.emplace(account, id);
      log::info(kIngestTarget, "ingest pause: account {} restored (paused={}, {} draining)", account,
                 bool_text(record.paused), record.drain.size());
      state.pauses[account] = std::move(record);
    }
  });
}

// The records of all accounts go into one setting, so each write needs the full map and not just
// the account that changed.
void ingest_pause_persist(store::AppStore& store, const std::map<AccountId, PauseRecord>& pauses) {
  if (auto written = store::settings_set(store, kPauseSettingKey, pause_setting_text(pauses)); !written)
    log::warn(kIngestTarget, "ingest pause: persist failed: {}", written.error());
}

// A missing record, one that is not an object or one without a status counts as unsettled, so such
// a match is still waited for.
bool ingest_match_settled(store::AppStore& store, MatchId match_id) {
  auto record = matches::match_record_load(store, std::to_string(match_id));
  if (!record || !record->is_object()) return false;
  auto status = json_string(*record, "status");
  return status == "available" || status == "unavailable";
}

std::optional<MatchId> ingest_pause_first_unsettled(const std::vector<MatchId>& ids, std::size_t& position,
                                                    store::AppStore& store) {
  while (position < ids.size()) {
    // Steps past the id before testing it, so the next call resumes after the one returned.
    const MatchId id = ids[position++];
    if (!ingest_match_settled(store, id)) return id;
  }
  return std::nullopt;
}

std::vector<MatchId> ingest_pause_pending_ids(const std::set<MatchId>& ids, store::AppStore& store) {
  return unsettled_of(std::vector<MatchId>(ids.begin(), ids.end()), store);
}

// Empties the list under the lock, drops the same ids from the owed pairs and saves. The
// announcement waits until the lock is released because it works on match records.
std::vector<MatchId> ingest_pause_drain(IngestShared& shared, AccountId account) {
  std::vector<MatchId> taken;
  bool found = shared.state.with([&](IngestState& state) {
    auto record = state.pauses.find(account);
    if (record == state.pauses.end()) return false;
    taken = std::exchange(record->second.drain, {});
    state.drain_progress.erase(account);
    if (!taken.empty()) {
      for (MatchId id : taken) state.owed.erase({account, id});
      persist_locked(shared, state);
    }
    return true;
  });
  if (!found) return {};
  if (!taken.empty()) announce_needs_action(shared.work.matches, account, taken);
  return taken;
}

Result<bool> ingest_rate_limit_pause(IngestShared& shared, std::optional<AccountId> account) {
  if (!account) return Err(std::string(kNoAccountText));
  ingest_pause_restore(shared);
  std::vector<MatchId> drain;
  if (store::AppStore* store = shared.work.store())
    drain = ingest_pause_pending_ids(ingest_pause_queue_snapshot(shared, *account), *store);
  const MonoTime now = shared.clock->mono();
  shared.state.with([&](IngestState& state) {
    log::info(kIngestTarget, "ingest pause: account {}: rate limit reported, {} draining", *account, drain.size());
    // Replaces the account's whole record, an earlier drain included. The list is moved here, so
    // the log line above has to read its size first.
    state.pauses[*account] = PauseRecord{true, std::move(drain)};
    ingest_sync_stamp(state.drain_progress, *account, now);
    persist_locked(shared, state);
  });
  return true;
}

Result<bool> ingest_rate_limit_resume(const std::shared_ptr<IngestShared>& shared, std::optional<AccountId> account) {
  if (!account) return Err(std::string(kNoAccountText));
  ingest_pause_restore(*shared);
  (void)ingest_pause_drain(*shared, *account);
  {
    const MonoTime now = shared->clock->mono();
    shared->state.with([&](IngestState& state) {
      // The drain above needs this record to find its ids. Were it erased first, the ids would
      // stay owed and never be announced.
      state.pauses.erase(*account);
      state.drain_progress.erase(*account);
      persist_locked(*shared, state);
      ingest_sync_stamp(state.sync_requests, *account, now);
    });
  }
  log::info(kIngestTarget, "ingest pause: account {}: resumed, running an id sync", *account);
  ingest_sync_spawn(shared, *account);
  return true;
}

void ingest_pause_tick(IngestShared& shared) {
  ingest_pause_restore(shared);
  const Clock& clock = *shared.clock;
  bool restamp = false;
  std::vector<AccountId> draining;
  {
    const MonoTime now = clock.mono();
    bool due = shared.state.with([&](IngestState& state) {
      const auto& last = state.last_drain_check;
      if (last && now - *last < kTickInterval) return false;
      restamp = !last || now - *last > kRestampAfter;
      state.last_drain_check = now;
      for (const auto& [account, record] : state.pauses)
        if (!record.drain.empty()) draining.push_back(account);
      if (restamp)
        for (AccountId account : draining) ingest_sync_stamp(state.drain_progress, account, now);
      return true;
    });
    if (!due) return;
  }
  store::AppStore* store = shared.work.store();
  if (!store || draining.empty()) return;

  for (AccountId account : draining) {
    std::vector<MatchId> copy;
    shared.state.with([&](const IngestState& state) {
      if (auto it = state.pauses.find(account); it != state.pauses.end()) copy = it->second.drain;
    });
    const std::vector<MatchId> unsettled = unsettled_of(copy, *store);
    bool stalled = false;
    {
      const MonoTime now = clock.mono();
      shared.state.with([&](IngestState& state) {
        // Writes the setting only when the list changed, not on every check. A record erased since
        // the copy was taken is not recreated.
        if (auto it = state.pauses.find(account); it != state.pauses.end() && it->second.drain != unsettled) {
          it->second.drain = unsettled;
          ingest_pause_persist(*store, state.pauses);
        }
        // `unsettled` is filtered from `copy`, so a different size means at least one match
        // settled. With 3 ids and 1 settled, 2 != 3 stamps `now`, the wait computed below is 0 s
        // and the account is not stalled.
        if (restamp || unsettled.size() != copy.size()) ingest_sync_stamp(state.drain_progress, account, now);
        auto progress = state.drain_progress.find(account);
        stalled = progress != state.drain_progress.end() && now - progress->second >= kStallAfter;
      });
    }
    // The drain takes the state lock itself, so it is called after the block above has released
    // it.
    if (unsettled.empty()) log::info(kIngestTarget, "ingest pause: account {}: drain complete", account);
    else if (stalled) (void)ingest_pause_drain(shared, account);
  }
}

}  // namespace qm::ingest
