#pragma once
// The matches the product backend is known to hold, per account, so the
// match-ingestion page counts them before its next full sync.
#include <cstdint>

#include "store/app_store.h"

namespace qm::matches {

// One row per (account, match); a row already there keeps its first
// `synced_at`. Match id 0 writes nothing; errors are dropped.
void ingest_backend_ids_add(store::AppStore& store, std::uint64_t match_id, std::uint32_t account);

}  // namespace qm::matches
