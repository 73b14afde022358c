#pragma once
// Whenever the program holds a match's metadata (from game memory, the
// metadata cache or the public match-data service) it hands it to the
// product backend, which builds the match only from it. One ingest per match
// runs at a time; the caller's thread blocks for the upload.
#include <cstddef>
#include <cstdint>

#include "matches/match_work.h"
#include "util/json.h"

namespace qm::matches {

inline constexpr std::uint32_t kShapeDepth = 24;

// The compressed size as the log shows it: whole KiB, rounded down.
inline std::size_t gz_kib(std::size_t bytes) { return bytes / 1024; }

// Enriches the stored record from the metadata, shapes and gzips it and
// uploads it. True when the record is `available` now (it already was, or
// the backend's answer completed it). False for no record, an ingest of
// the match already running, metadata without players or of another match,
// a failed compression or upload, and an upload the backend took without
// finishing the match yet (then the availability poll has started).
bool match_metadata_ingest(const MatchWork& work, std::uint64_t match_id, const Json& metadata);

}  // namespace qm::matches
