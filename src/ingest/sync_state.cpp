/*
 * Answers what the id sync of an account looks like, from the last published status when that
 * belongs to the account and otherwise from row counts and stored times. The current status is the
 * snapshot with the live running flag laid over it; publishing replaces the last status that later
 * snapshots look at first.
 */
#include "ingest/sync_state.h"

#include <fmt/format.h>

#include <charconv>

#include "store/settings.h"

namespace qm::ingest {
namespace {

std::uint32_t count_rows(store::AppStore& store, std::string_view sql, AccountId account) {
  auto rows = store.query(sql, {std::to_string(account)});
  if (!rows || rows->empty()) return 0;
  auto count = (*rows)[0][0].integer();
  if (!count || *count < 0) return 0;
  // Clamped before the narrowing, so a count of 4294967296 reads as 4294967295 and not as 0.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(*count, UINT32_MAX));
}

}  // namespace

std::string backend_synced_at_key(AccountId account) { return fmt::format("history_backend_synced_at_{}", account); }
std::string community_synced_at_key(AccountId account) {
  return fmt::format("history_community_synced_at_{}", account);
}

std::uint32_t ingest_backend_ids_count(store::AppStore& store, AccountId account) {
  return count_rows(store, "SELECT COUNT(*) FROM ingest_backend_ids WHERE account_id = ?1", account);
}

std::uint32_t ingest_community_ids_count(store::AppStore& store, AccountId account) {
  return count_rows(store, "SELECT COUNT(*) FROM ingest_community_ids WHERE account_id = ?1", account);
}

std::int64_t ingest_backend_synced_at_get(store::AppStore& store, AccountId account) {
  auto text = store::settings_get(store, backend_synced_at_key(account));
  if (!text) return 0;
  std::string_view digits = *text;
  // `from_chars` takes a minus but no plus, so one plus is removed by hand; the digit test after
  // it keeps "+-5" from being read as -5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters count as unreadable: "12a" parses as 12 but stops short of the end, which
  // gives 0.
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

IngestSyncStatus ingest_sync_status_snapshot(IngestShared& shared, store::AppStore* store, AccountId account) {
  const std::string account_id = std::to_string(account);
  if (auto held = shared.state.with([&](const IngestState& state) -> std::optional<IngestSyncStatus> {
        if (state.last_sync.account_id == account_id) return state.last_sync;
        return std::nullopt;
      }))
    return *held;
  IngestSyncStatus status;
  status.account_id = account_id;
  if (!store) return status;
  status.total = ingest_backend_ids_count(*store, account);
  status.synced_at = ingest_backend_synced_at_get(*store, account);
  status.ok = true;
  status.community_total = ingest_community_ids_count(*store, account);
  // The key's presence is enough here; its text is not parsed, unlike the backend time above.
  status.community_ok = store::settings_get(*store, community_synced_at_key(account)).has_value();
  return status;
}

void ingest_sync_publish(IngestShared& shared, const IngestSyncStatus& status) {
  ingest_status_publish(shared, &IngestState::last_sync, status, shared.work.sync_event);
}

IngestSyncStatus ingest_sync_status_current(IngestShared& shared, store::AppStore* store,
                                            std::optional<AccountId> account) {
  if (!account) return IngestSyncStatus{};
  IngestSyncStatus status = ingest_sync_status_snapshot(shared, store, *account);
  // A held status carries the flag from when it was published and a rebuilt one has false, so the
  // live value replaces both.
  status.running = shared.sync_running.load(std::memory_order_acquire);
  return status;
}

}  // namespace qm::ingest
