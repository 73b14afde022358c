#pragma once
// The metadata cache brought up to date with the matches the running game
// keeps resident: their salts resolved (or the indexed ones reused), their
// metadata captured where the cache has no copy with paths, and their
// entries of "matches.json" rebuilt.
#include <cstdint>
#include <string_view>

#include "util/json.h"

namespace qm::reader {

class ScanMemory;

inline constexpr std::string_view kCacheIndexScanName = "cache-index-scan";

// The whole index, newest match first; the stored index (or []) when the
// scan cannot run. Runs under the scan gate; blocking.
Json cache_index_scan_job(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base);

}  // namespace qm::reader
