#pragma once
// The state of one account's id sync, as the `history_sync` event, the
// `history_sync_get` reply and the ingest page show it.
#include <cstdint>
#include <optional>
#include <string>

#include "util/record_codec.h"

namespace qm::ingest {

struct IngestSyncStatus {
  std::string account_id;            // decimal; empty for no account
  std::uint32_t total = 0;           // backend ids stored for the account
  std::uint32_t added = 0;           // new in the last successful fetch
  std::int64_t synced_at = 0;        // ms since 1970 of the last good fetch; 0 for never
  bool ok = false;
  std::optional<std::string> error;  // the user's text of a failed fetch
  bool running = false;
  std::uint32_t community_total = 0;
  bool community_ok = false;
  friend bool operator==(const IngestSyncStatus&, const IngestSyncStatus&) = default;
};

// The nine keys in this order: accountId, total, added, syncedAt, ok, error
// (null when absent), running, communityTotal, communityOk.
const record::Codec& codec_for(record::Tag<IngestSyncStatus>);

}  // namespace qm::ingest
