#pragma once
// The scan engine every memory search shares: a few workers at lowered
// priority take the regions one at a time, read each in 768 KiB chunks that
// overlap by 32 bytes, and run the search over every chunk read whole.
// A chunk that fits the processor's own cache with room to spare is both
// copied in faster and searched while it is still there: larger reads,
// whose bytes have left the cache by the time they are searched, cost more
// in all (bench/region_scan).
// Hits stay in each worker's own list until the join, then stand worker by
// worker in start order.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/memory_scans/needle_search.h"
#include "reader/memory_scans/scan_region.h"
#include "util/result.h"

namespace qm::reader {

inline constexpr std::uint64_t kScanChunkSize = 768ull << 10;
inline constexpr std::uint64_t kScanChunkOverlap = 32;
inline constexpr std::uint64_t kScanChunkAdvance = kScanChunkSize - kScanChunkOverlap;
inline constexpr unsigned kScanWorkersMax = 4;

// Workers for a system reporting `cpus` processors: 1 to 3 as reported,
// otherwise 4 (also for 0).
unsigned scan_worker_count(unsigned cpus);
// The same for this machine.
unsigned scan_worker_count();

// One chunk read whole: its bytes and the address of its first byte. The
// worker's index lets the body append to that worker's own list.
using ChunkSearch = std::function<void(unsigned worker, std::span<const std::uint8_t> chunk, std::uint64_t address)>;

// Runs `workers` threads over `regions` and returns once all have ended. A
// worker that cannot start or whose search throws fails the scan ("failed
// to spawn thread", "a scoped thread panicked") after the others ended.
Result<void> scan_engine_run(MemoryRead& memory, std::span<const ScanRegion> regions, unsigned workers,
                             const ChunkSearch& search);

// The engine with a list of hits per worker, merged in start order.
template <typename Hit, typename Body>
Result<std::vector<Hit>> region_scan_fanout(MemoryRead& memory, std::span<const ScanRegion> regions, Body&& body,
                                            unsigned workers = scan_worker_count()) {
  std::vector<std::vector<Hit>> lists(workers);
  TRY(scan_engine_run(memory, regions, workers,
                      [&](unsigned worker, std::span<const std::uint8_t> chunk, std::uint64_t address) {
                        body(chunk, address, lists[worker]);
                      }));
  std::vector<Hit> merged;
  for (auto& list : lists) merged.insert(merged.end(), list.begin(), list.end());
  return merged;
}

}  // namespace qm::reader

