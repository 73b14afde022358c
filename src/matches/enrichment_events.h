#pragma once
// What a finished match gains after its end reaches the interface and the
// backend from here: the `match_enriched` event (salts, paths or bans),
// the salts merged into the match record, and the details upload on the
// blocking pool, so no caller waits for the network.
#include <cstdint>
#include <string>

#include "shell_interface/app_handle.h"
#include "util/event.h"
#include "util/record_codec.h"

namespace qm::matches {

// What a finished match gained.
enum class Enrichment { salts, paths, bans };
const record::Codec& codec_for(record::Tag<Enrichment>);

struct MatchEnriched {
  std::string match_id;
  Enrichment what = Enrichment::salts;
};
const record::Codec& codec_for(record::Tag<MatchEnriched>);

// The match's metadata was captured and cached.
struct MatchMetadataCached {
  std::string match_id;
};
const record::Codec& codec_for(record::Tag<MatchMetadataCached>);

inline constexpr Event<MatchEnriched> kMatchEnrichedEvent{"match_enriched"};
inline constexpr Event<MatchMetadataCached> kMatchMetadataCachedEvent{"match_metadata_cached"};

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
void match_enriched_emit(const shell::AppHandle& app, std::uint64_t match_id, Enrichment what);

// Merges present salts into the record and starts the details upload,
// whatever the merge gave. Nothing without a cluster, a present flag of 1
// or a match id.
void match_details_followup(const shell::AppHandle& app, std::uint64_t match_id, const MatchSalts& salts);

// Posts the details upload to the blocking pool and returns.
void match_details_upload_spawn(const shell::AppHandle& app, std::uint64_t match_id);

}  // namespace qm::matches
