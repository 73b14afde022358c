#include "ingest/id_sync.h"

#include <chrono>
#include <string>

#include "ingest/elapsed_text.h"
#include "ingest/id_lists.h"
#include "ingest/ingest_log.h"
#include "ingest/sync_state.h"
#include "store/app_store.h"
#include "util/worker_pool.h"

namespace qm::ingest {
namespace {

using namespace std::chrono_literals;

constexpr auto kPageOpenInterval = 60s;
constexpr auto kPublicListInterval = 20s;

std::int64_t unix_ms(const IngestShared& shared) { return static_cast<std::int64_t>(shared.clock->unix_ms()); }

// Whole seconds since `then`, as the throttles count them.
bool younger_than(MonoTime now, MonoTime then, std::chrono::seconds limit) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - then) < limit;
}

void backend_list_step(IngestShared& shared, store::AppStore& store, AccountId account, IngestSyncStatus& status) {
  const MonoTime started = shared.clock->mono();
  auto fetched = backend_ids_fetch(account);
  if (!fetched) {
    log::warn(kIngestTarget, "ingest sync: account {}: failed: {}", account, fetched.error());
    status.ok = false;
    status.added = 0;
    status.total = ingest_backend_ids_count(store, account);
    status.synced_at = ingest_backend_synced_at_get(store, account);
    status.error = sync_error_user_text(fetched.error());
    return;
  }
  std::vector<MatchId>& ids = *fetched;
  sort_ids_descending(ids);
  const std::uint32_t added = backend_ids_store(store, account, ids, unix_ms(shared));
  status.total = ingest_backend_ids_count(store, account);
  status.synced_at = unix_ms(shared);
  (void)store::settings_set(store, backend_synced_at_key(account), std::to_string(status.synced_at));
  log::info(kIngestTarget, "ingest sync: account {}: {} ids from Quillmarsh, {} new, {} cached ({})", account,
             ids.size(), added, status.total, elapsed_text(shared.clock->mono() - started));
  status.ok = true;
  status.error.reset();
  status.added = added;
}

// False when the account's public list was fetched less than 20 s ago;
// otherwise stamps the fetch first, so a failed one also waits.
bool public_list_due(IngestShared& shared, AccountId account) {
  const MonoTime now = shared.clock->mono();
  return shared.state.with([&](IngestState& state) {
    if (auto it = state.public_fetches.find(account);
        it != state.public_fetches.end() && younger_than(now, it->second, kPublicListInterval))
      return false;
    ingest_sync_stamp(state.public_fetches, account, now);
    return true;
  });
}

void public_list_step(IngestShared& shared, store::AppStore& store, AccountId account, IngestSyncStatus& status) {
  auto not_stored = [&] {
    status.community_total = ingest_community_ids_count(store, account);
    status.community_ok = store::settings_get(store, community_synced_at_key(account)).has_value();
  };
  if (!public_list_due(shared, account)) return not_stored();
  const MonoTime started = shared.clock->mono();
  auto fetched = public_ids_fetch(account);
  if (!fetched) {
    log::warn(kIngestTarget, "ingest sync: account {}: {} list failed: {}", account, kPublicServiceName,
               fetched.error());
    return not_stored();
  }
  std::vector<MatchId>& ids = *fetched;
  sort_ids_descending(ids);
  const std::uint32_t added = community_ids_store(store, account, ids, unix_ms(shared));
  (void)store::settings_set(store, community_synced_at_key(account), std::to_string(unix_ms(shared)));
  log::info(kIngestTarget, "ingest sync: account {}: {} ids with metadata on the {}, {} new ({})", account,
             ids.size(), kPublicServiceName, added, elapsed_text(shared.clock->mono() - started));
  status.community_total = ingest_community_ids_count(store, account);
  status.community_ok = true;
}

}  // namespace

void ingest_id_sync(IngestShared& shared, AccountId account) {
  store::AppStore* store = shared.work.store();
  IngestSyncStatus status = ingest_sync_status_snapshot(shared, store, account);
  status.account_id = std::to_string(account);
  status.running = true;
  ingest_sync_publish(shared, status);

  if (store) {
    backend_list_step(shared, *store, account, status);
    public_list_step(shared, *store, account, status);
  } else {
    status = IngestSyncStatus{};
    status.account_id = std::to_string(account);
  }
  shared.sync_running.store(false, std::memory_order_release);
  status.running = false;
  ingest_sync_publish(shared, status);
}

void ingest_sync_spawn(const std::shared_ptr<IngestShared>& shared, AccountId account) {
  if (shared->sync_running.exchange(true, std::memory_order_acq_rel)) return;
  // A sync that throws still clears the flag, or no sync would start again.
  auto body = [account, shared] {
    try {
      ingest_id_sync(*shared, account);
    } catch (...) {
      shared->sync_running.store(false, std::memory_order_release);
      throw;
    }
  };
  pool_post(std::move(body));
}

bool ingest_sync_request(const std::shared_ptr<IngestShared>& shared, AccountId account, SyncRequest kind) {
  const MonoTime now = shared->clock->mono();
  bool stamped = shared->state.with([&](IngestState& state) {
    if (kind == SyncRequest::PageOpen) {
      auto it = state.sync_requests.find(account);
      if (it != state.sync_requests.end() && younger_than(now, it->second, kPageOpenInterval)) return false;
    }
    ingest_sync_stamp(state.sync_requests, account, now);
    return true;
  });
  if (!stamped) return false;
  ingest_sync_spawn(shared, account);
  return true;
}

}  // namespace qm::ingest
