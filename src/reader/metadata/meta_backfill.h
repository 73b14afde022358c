#pragma once
// Fills in the match paths of a cached match from the replay service's copy
// of its metadata file. Blocking (one download, up to 1 GiB decompressed):
// call it from a worker.
#include <cstdint>

namespace qm::reader {

// True exactly when a copy of this match with paths was stored and the
// match's index entry refreshed; false when the cache already has paths, no
// URL is known, or on any failure (download and decompression failures and
// failed writes are logged).
bool meta_fetch_backfill(std::uint64_t match_id);

}  // namespace qm::reader
