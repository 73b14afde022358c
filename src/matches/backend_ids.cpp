/*
 * Runs one SQL insert whose conflict clause on (account_id, match_id) makes a repeated call for
 * the same pair a no-op; both ids are bound as decimal text.
 */
#include "matches/backend_ids.h"

#include <string>

#include "util/time.h"

namespace qm::matches {

void ingest_backend_ids_add(store::AppStore& store, std::uint64_t match_id, std::uint32_t account) {
  if (match_id == 0) return;
  (void)store.exec(
      "INSERT INTO ingest_backend_ids (match_id, account_id, synced_at) VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT(account_id, match_id) DO NOTHING",
      {std::to_string(match_id), std::to_string(account), static_cast<std::int64_t>(unix_ms_now())});
}

}  // namespace qm::matches
