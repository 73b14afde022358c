#include "ingest/pause.h"

#include <chrono>

#include "ingest/account.h"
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
constexpr auto kRestampAfter = 30s;
constexpr auto kStallAfter = 180s;

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Persists when the application holds a store; the caller holds the mutex.
void persist_locked(const shell::AppHandle& app, const IngestShared& shared) {
  if (auto store = app.state<store::AppStore>()) ingest_pause_persist(*store, shared.pauses);
}

std::vector<MatchId> unsettled_of(const std::vector<MatchId>& ids, store::AppStore& store) {
  std::vector<MatchId> unsettled;
  std::size_t position = 0;
  while (auto id = ingest_pause_first_unsettled(ids, position, store)) unsettled.push_back(*id);
  return unsettled;
}

void announce_needs_action(const shell::AppHandle& app, AccountId account, const std::vector<MatchId>& ids) {
  log::info(kIngestTarget, "ingest pause: account {}: {} matches back to Needs Action", account, ids.size());
  for (MatchId id : ids) {
    matches::match_record_mark_stage(app, id, "needsHistoryOpen");
    matches::match_status_emit(app, std::to_string(id), "played");
  }
}

}  // namespace

void ingest_pause_restore(const shell::AppHandle& app) {
  auto shared = ingest_shared(app);
  std::lock_guard lock(shared->mutex);
  if (shared->pause_restored) return;
  shared->pause_restored = true;
  auto store = app.state<store::AppStore>();
  if (!store) return;
  auto text = store::settings_get(*store, kPauseSettingKey);
  if (!text) return;
  for (auto& [account, record] : pause_setting_read(*text)) {
    for (MatchId id : record.drain) shared->owed.emplace(account, id);
    log::info(kIngestTarget, "ingest pause: account {} restored (paused={}, {} draining)", account,
               bool_text(record.paused), record.drain.size());
    shared->pauses[account] = std::move(record);
  }
}

void ingest_pause_persist(store::AppStore& store, const std::map<AccountId, PauseRecord>& pauses) {
  if (auto written = store::settings_set(store, kPauseSettingKey, pause_setting_text(pauses)); !written)
    log::warn(kIngestTarget, "ingest pause: persist failed: {}", written.error());
}

bool ingest_match_settled(store::AppStore& store, MatchId match_id) {
  auto record = matches::match_record_load(store, std::to_string(match_id));
  if (!record || !record->is_object()) return false;
  auto status = json_string(*record, "status");
  return status == "available" || status == "unavailable";
}

std::optional<MatchId> ingest_pause_first_unsettled(const std::vector<MatchId>& ids, std::size_t& position,
                                                    store::AppStore& store) {
  while (position < ids.size()) {
    const MatchId id = ids[position++];
    if (!ingest_match_settled(store, id)) return id;
  }
  return std::nullopt;
}

std::vector<MatchId> ingest_pause_pending_ids(const std::set<MatchId>& ids, store::AppStore& store) {
  return unsettled_of(std::vector<MatchId>(ids.begin(), ids.end()), store);
}

std::vector<MatchId> ingest_pause_drain(const shell::AppHandle& app, AccountId account) {
  auto shared = ingest_shared(app);
  std::vector<MatchId> taken;
  {
    std::lock_guard lock(shared->mutex);
    auto record = shared->pauses.find(account);
    if (record == shared->pauses.end()) return {};
    taken = std::exchange(record->second.drain, {});
    shared->drain_progress.erase(account);
    if (!taken.empty()) {
      for (MatchId id : taken) shared->owed.erase({account, id});
      persist_locked(app, *shared);
    }
  }
  if (!taken.empty()) announce_needs_action(app, account, taken);
  return taken;
}

Result<bool> ingest_rate_limit_pause(const shell::AppHandle& app, std::optional<AccountId> account) {
  if (!account) return Err(std::string(kNoAccountText));
  ingest_pause_restore(app);
  auto shared = ingest_shared(app);
  std::vector<MatchId> drain;
  if (auto store = app.state<store::AppStore>())
    drain = ingest_pause_pending_ids(ingest_pause_queue_snapshot(*shared, *account), *store);
  const MonoTime now = shared->clock->mono();
  std::lock_guard lock(shared->mutex);
  log::info(kIngestTarget, "ingest pause: account {}: rate limit reported, {} draining", *account, drain.size());
  shared->pauses[*account] = PauseRecord{true, std::move(drain)};
  ingest_sync_stamp(shared->drain_progress, *account, now);
  persist_locked(app, *shared);
  return true;
}

Result<bool> ingest_rate_limit_resume(const shell::AppHandle& app, std::optional<AccountId> account) {
  if (!account) return Err(std::string(kNoAccountText));
  ingest_pause_restore(app);
  (void)ingest_pause_drain(app, *account);
  auto shared = ingest_shared(app);
  {
    const MonoTime now = shared->clock->mono();
    std::lock_guard lock(shared->mutex);
    shared->pauses.erase(*account);
    shared->drain_progress.erase(*account);
    persist_locked(app, *shared);
    ingest_sync_stamp(shared->sync_requests, *account, now);
  }
  log::info(kIngestTarget, "ingest pause: account {}: resumed, running an id sync", *account);
  ingest_sync_spawn(app, *account);
  return true;
}

Result<bool> ingest_rate_limit_pause(const shell::AppHandle& app, reader::GameReader& reader) {
  return ingest_rate_limit_pause(app, ingest_resolve_account(app, reader).account);
}

Result<bool> ingest_rate_limit_resume(const shell::AppHandle& app, reader::GameReader& reader) {
  return ingest_rate_limit_resume(app, ingest_resolve_account(app, reader).account);
}

void ingest_pause_tick(const shell::AppHandle& app) {
  ingest_pause_restore(app);
  auto shared = ingest_shared(app);
  const Clock& clock = *shared->clock;
  bool restamp = false;
  std::vector<AccountId> draining;
  {
    const MonoTime now = clock.mono();
    std::lock_guard lock(shared->mutex);
    const auto& last = shared->last_drain_check;
    if (last && now - *last < kTickInterval) return;
    restamp = !last || now - *last > kRestampAfter;
    shared->last_drain_check = now;
    for (const auto& [account, record] : shared->pauses)
      if (!record.drain.empty()) draining.push_back(account);
    if (restamp)
      for (AccountId account : draining) ingest_sync_stamp(shared->drain_progress, account, now);
  }
  auto store = app.state<store::AppStore>();
  if (!store || draining.empty()) return;

  for (AccountId account : draining) {
    std::vector<MatchId> copy;
    {
      std::lock_guard lock(shared->mutex);
      if (auto it = shared->pauses.find(account); it != shared->pauses.end()) copy = it->second.drain;
    }
    const std::vector<MatchId> unsettled = unsettled_of(copy, *store);
    bool stalled = false;
    {
      const MonoTime now = clock.mono();
      std::lock_guard lock(shared->mutex);
      if (auto it = shared->pauses.find(account); it != shared->pauses.end() && it->second.drain != unsettled) {
        it->second.drain = unsettled;
        ingest_pause_persist(*store, shared->pauses);
      }
      if (restamp || unsettled.size() != copy.size()) ingest_sync_stamp(shared->drain_progress, account, now);
      auto progress = shared->drain_progress.find(account);
      stalled = progress != shared->drain_progress.end() && now - progress->second >= kStallAfter;
    }
    if (unsettled.empty()) log::info(kIngestTarget, "ingest pause: account {}: drain complete", account);
    else if (stalled) (void)ingest_pause_drain(app, account);
  }
}

}  // namespace qm::ingest
