#pragma once
// What a finished match gains after its end reaches the interface and the
// backend from here: the `match_enriched` event (salts, paths or bans),
// the salts merged into the match record, and the details upload on the
// blocking pool, so no caller waits for the network.
#include <cstdint>
#include <string>

#include "matches/enriched_event.h"
#include "matches/match_work.h"

namespace qm::matches {

// The salts as the scans deliver them; 0 stands for a missing value.
struct MatchSalts {
  std::uint32_t cluster = 0;
  std::uint32_t metadata_salt = 0;
  std::uint32_t replay_salt = 0;
  std::uint32_t present = 0;
  std::uint32_t valid_through = 0;
  std::uint32_t processing_through = 0;
};

// Sends `match_enriched`, raises the record's completeness flags and, for
// the bans, starts the details upload.
void match_enriched_emit(const MatchWork& work, std::uint64_t match_id, Enrichment what);

// Merges present salts into the record and starts the details upload,
// whatever the merge gave. Nothing without a cluster, a present flag of 1
// or a match id.
void match_details_followup(const MatchWork& work, std::uint64_t match_id, const MatchSalts& salts);

// Posts the details upload to the blocking pool and returns.
void match_details_upload_spawn(const MatchWork& work, std::uint64_t match_id);

}  // namespace qm::matches
