/*
 * Runs a search over memory regions on several threads and waits for them. Workers draw region
 * indexes from one shared counter, so a region belongs to a single worker and is never split
 * between two. Each worker reads chunk after chunk into a buffer of its own. After a failure the
 * stop flag ends the others, but they look at it only between regions.
 */
#include "reader/memory_scans/scan_engine.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/proc_info.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::reader {
namespace {

// What the workers of one scan share besides the memory and the regions.
struct ScanShared {
  std::atomic<std::size_t> next_region{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> panicked{false};
  std::mutex mutex;
  std::condition_variable ended_cv;
  unsigned running = 0;
};

void scan_region(MemoryRead& memory, const ScanRegion& region, unsigned worker, std::span<std::uint8_t> buffer,
                 const ChunkSearch& search) {
  // A region of 800000 bytes gives a chunk of 786432 at 0 and one of 13600 at 786400. The loop
  // goes on only while more than a full chunk remains, so `rest` cannot wrap.
  for (std::uint64_t offset = 0;; offset += kScanChunkAdvance) {
    const std::uint64_t rest = region.size - offset;
    const std::uint64_t length = std::min(rest, kScanChunkSize);
    const std::uint64_t address = region.base + offset;
    std::span<std::uint8_t> chunk(buffer.data(), length);
    // A read that delivers fewer bytes fails as a whole: the chunk is skipped.
    if (address != 0 && memory.read_into(address, chunk)) search(worker, chunk, address);
    if (rest <= kScanChunkSize) return;
  }
}

void worker_loop(MemoryRead& memory, std::span<const ScanRegion> regions, unsigned worker, ScanShared& shared,
                 const ChunkSearch& search) {
  platform::lower_current_thread_priority();
  // One buffer for all the worker's chunks, never zeroed: only a chunk read
  // whole is searched.
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kScanChunkSize);
  while (!shared.stop.load()) {
    const std::size_t index = shared.next_region.fetch_add(1);
    if (index >= regions.size()) return;
    if (regions[index].size == 0) continue;
    scan_region(memory, regions[index], worker, std::span(buffer.get(), kScanChunkSize), search);
  }
}

}  // namespace

unsigned scan_worker_count(unsigned cpus) { return cpus >= 1 && cpus <= 3 ? cpus : kScanWorkersMax; }

unsigned scan_worker_count() { return scan_worker_count(platform::logical_cpu_count()); }

// The workers use `memory` and `search` at the same time, so both must bear concurrent calls.
Result<void> scan_engine_run(MemoryRead& memory, std::span<const ScanRegion> regions, unsigned workers,
                             const ChunkSearch& search) {
  if (regions.empty()) return {};
  ScanShared shared;
  bool spawn_failed = false;
  for (unsigned worker = 0; worker < std::max(workers, 1u); ++worker) {
    {
      std::lock_guard lock(shared.mutex);
      // Counted before the start, so a worker that ends at once cannot take the count below 0.
      ++shared.running;
    }
    auto body = [&memory, regions, worker, &shared, &search] {
      // The scan's own boundary: a panic is reported and fails the scan,
      // never the program.
      if (!run_catching_panic([&] { worker_loop(memory, regions, worker, shared, search); })) {
        shared.panicked = true;
        shared.stop = true;
      }
      std::lock_guard lock(shared.mutex);
      // Notifies under the lock, so the waiting thread cannot return and destroy `shared` while it
      // is still being used here.
      if (--shared.running == 0) shared.ended_cv.notify_all();
    };
    if (!thread_owner("reader-scan").start(fmt::format("region-scan-{}", worker), body)) {
      // The body never ran for this worker, so its count is taken back here.
      std::lock_guard lock(shared.mutex);
      --shared.running;
      spawn_failed = true;
      shared.stop = true;
      break;
    }
  }
  std::unique_lock lock(shared.mutex);
  // This wait is needed after a failed start too, because running workers hold references to
  // locals of this call.
  shared.ended_cv.wait(lock, [&] { return shared.running == 0; });
  // A failed start is reported ahead of a panic when both happened.
  if (spawn_failed) return std::unexpected(std::string("failed to spawn thread"));
  if (shared.panicked) return std::unexpected(std::string("a scoped thread panicked"));
  return {};
}

}  // namespace qm::reader
