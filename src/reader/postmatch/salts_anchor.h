#pragma once
// Where the game keeps its resident salts cache, once a scan has found it:
// one word for the whole process, 0 while unknown. Scans that come across
// the cache set it while it is 0; the history watcher clears it when the
// game goes away or the cache stops looking like one.
#include <atomic>
#include <cstdint>

namespace qm::reader {

std::atomic<std::uint64_t>& salts_cache_anchor();

}  // namespace qm::reader
