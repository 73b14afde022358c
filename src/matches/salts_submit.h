#pragma once
// The public match-data service takes a match's salts from anyone under an
// uploader name. Once accepted, the record says so and the availability
// poll waits for the product backend to build the match.
#include <cstdint>
#include <string>

#include "matches/match_work.h"

namespace qm::matches {

inline constexpr std::string_view kSaltsUploader = "quillmarsh-standalone-ingest";

// [{"match_id","cluster_id","metadata_salt","username"}] as compact text.
std::string salts_submission_body(std::uint64_t match_id, std::uint32_t cluster_id, std::uint64_t metadata_salt);

// Fills the record's blank salts, then posts them unless the record shows
// they were accepted before, a post for the match is under way, or the last
// one failed too recently (the tracking's retry wait). A zero id, cluster or
// salt does nothing. Blocks for the request; every outcome goes to the log,
// the ledger, the record and `match_status`.
void match_salts_submit_public(const MatchWork& work, std::uint64_t match_id, std::uint32_t cluster_id,
                               std::uint64_t metadata_salt);

}  // namespace qm::matches
