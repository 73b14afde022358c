#pragma once
// The id-sync status of an account as the interface is told it, and the
// counts and settings it is built from.
#include <cstdint>
#include <string>

#include "ingest/ingest_shared.h"
#include "store/app_store.h"
#include "util/event.h"

namespace qm::ingest {

inline constexpr Event<IngestSyncStatus> kHistorySyncEvent{"history_sync"};

// "history_backend_synced_at_{account}" and "history_community_synced_at_{account}".
std::string backend_synced_at_key(AccountId account);
std::string community_synced_at_key(AccountId account);

// Rows of the account in each id table; an error reads as 0.
std::uint32_t ingest_backend_ids_count(store::AppStore& store, AccountId account);
std::uint32_t ingest_community_ids_count(store::AppStore& store, AccountId account);

// The backend list's last fetch time; 0 for missing or unreadable text.
std::int64_t ingest_backend_synced_at_get(store::AppStore& store, AccountId account);

// The last published status when it is the account's (possibly running),
// else one rebuilt from the tables and settings.
// Without a store the rebuilt status holds only the account.
IngestSyncStatus ingest_sync_status_snapshot(IngestShared& shared, store::AppStore* store, AccountId account);

// Stores `status` as the last one, then sends it as `history_sync`.
void ingest_sync_publish(IngestShared& shared, const IngestSyncStatus& status);

// What `history_sync_get` answers: the account's snapshot with `running`
// as the sync flag says now; the empty status without an account.
IngestSyncStatus ingest_sync_status_current(IngestShared& shared, store::AppStore* store,
                                            std::optional<AccountId> account);

}  // namespace qm::ingest
