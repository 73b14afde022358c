#include "reader/scan/scan_engine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/huge_buffer.h"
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

// The chunks of one region: address and length of each, in order.
template <typename Visit>
void region_chunks(const ScanRegion& region, Visit&& visit) {
  for (std::uint64_t offset = 0;; offset += kScanChunkAdvance) {
    const std::uint64_t rest = region.size - offset;
    visit(region.base + offset, std::min(rest, kScanChunkSize));
    if (rest <= kScanChunkSize) return;
  }
}

// A buffer of one chunk. Copying 4 MiB into it and searching them run
// markedly faster in huge pages (measured by the region scan benchmark).
platform::HugeBuffer chunk_buffer_allocate() {
  platform::HugeBuffer buffer = platform::huge_buffer_allocate(kScanChunkSize);
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

// A read that delivers fewer bytes fails as a whole: the chunk is skipped.
bool chunk_read(MemoryRead& memory, std::uint64_t address, std::span<std::uint8_t> chunk) {
  return address != 0 && memory.read_into(address, chunk);
}

// The regions a worker (or its read-ahead) takes, one at a time, until none
// is left or the scan stops.
template <typename Visit>
void regions_taken(std::span<const ScanRegion> regions, ScanShared& shared, Visit&& visit) {
  while (!shared.stop.load()) {
    const std::size_t index = shared.next_region.fetch_add(1);
    if (index >= regions.size()) return;
    if (regions[index].size != 0) visit(regions[index]);
  }
}

void worker_loop(MemoryRead& memory, std::span<const ScanRegion> regions, unsigned worker, ScanShared& shared,
                 const ChunkSearch& search) {
  platform::lower_current_thread_priority();
  // One buffer for all the worker's chunks, never zeroed: only a chunk read
  // whole is searched.
  const platform::HugeBuffer buffer = chunk_buffer_allocate();
  regions_taken(regions, shared, [&](const ScanRegion& region) {
    region_chunks(region, [&](std::uint64_t address, std::uint64_t length) {
      std::span<std::uint8_t> chunk(buffer.get(), length);
      if (chunk_read(memory, address, chunk)) search(worker, chunk, address);
    });
  });
}

// A worker's read-ahead: its reader fills the slots in turn while the worker
// searches the slot filled before, in place. The chunks come to the worker
// in the order they were read, so its hits stand as they would had it read
// them itself.
class ChunkRing {
 public:
  static constexpr unsigned kSlots = 2;

  struct Slot {
    platform::HugeBuffer bytes;  // made by the reader on its first chunk
    std::uint64_t address = 0;
    std::size_t length = 0;
    bool whole = false;
  };

  // The reader's side: the next slot to fill once the worker has done with
  // it, or null when the worker has gone.
  Slot* slot_to_fill() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || filled_ - searched_ < kSlots; });
    return abandoned_ ? nullptr : &slots_[filled_ % kSlots];
  }
  void slot_filled() {
    std::lock_guard lock(mutex_);
    ++filled_;
    changed_.notify_all();
  }
  // No more chunks will come.
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  // The worker's side: the next slot filled, or null once the reader has
  // finished and every slot was searched.
  Slot* slot_to_search() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ || searched_ < filled_; });
    return searched_ < filled_ ? &slots_[searched_ % kSlots] : nullptr;
  }
  void slot_searched() {
    std::lock_guard lock(mutex_);
    ++searched_;
    changed_.notify_all();
  }
  // The worker is gone (or never came): the reader stops at its next chunk.
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = finished_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[kSlots];
  std::uint64_t filled_ = 0;
  std::uint64_t searched_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
};

void read_ahead_loop(MemoryRead& memory, std::span<const ScanRegion> regions, ScanShared& shared, ChunkRing& ring) {
  platform::lower_current_thread_priority();
  bool worker_gone = false;
  regions_taken(regions, shared, [&](const ScanRegion& region) {
    region_chunks(region, [&](std::uint64_t address, std::uint64_t length) {
      if (worker_gone) return;
      ChunkRing::Slot* slot = ring.slot_to_fill();
      if (slot == nullptr) {
        worker_gone = true;
        return;
      }
      if (!slot->bytes) slot->bytes = chunk_buffer_allocate();
      slot->address = address;
      slot->length = length;
      slot->whole = chunk_read(memory, address, std::span(slot->bytes.get(), length));
      ring.slot_filled();
    });
  });
}

void ring_search_loop(unsigned worker, ChunkRing& ring, const ChunkSearch& search) {
  platform::lower_current_thread_priority();
  while (ChunkRing::Slot* slot = ring.slot_to_search()) {
    if (slot->whole) search(worker, std::span<const std::uint8_t>(slot->bytes.get(), slot->length), slot->address);
    ring.slot_searched();
  }
}

}  // namespace

unsigned scan_worker_count(unsigned cpus) { return cpus >= 1 && cpus <= 3 ? cpus : kScanWorkersMax; }

unsigned scan_worker_count() { return scan_worker_count(platform::logical_cpu_count()); }

unsigned scan_read_ahead_count(unsigned workers, unsigned cpus) { return cpus > workers ? std::min(workers, cpus - workers) : 0; }

unsigned scan_read_ahead_count(unsigned workers) { return scan_read_ahead_count(workers, platform::logical_cpu_count()); }

Result<void> scan_engine_run(MemoryRead& memory, std::span<const ScanRegion> regions, unsigned workers,
                             const ChunkSearch& search, unsigned read_ahead) {
  if (regions.empty()) return {};
  workers = std::max(workers, 1u);
  read_ahead = std::min(read_ahead, workers);
  ScanShared shared;
  // The rings outlive every thread: the wait below comes first.
  std::vector<std::unique_ptr<ChunkRing>> rings;
  for (unsigned i = 0; i < read_ahead; ++i) rings.push_back(std::make_unique<ChunkRing>());
  bool spawn_failed = false;
  // Each thread counts itself running until its end; a body that panics
  // stops the scan and lets its partner end.
  auto start = [&](std::string name, std::function<void()> loop, std::function<void()> on_panic) {
    {
      std::lock_guard lock(shared.mutex);
      ++shared.running;
    }
    auto body = [&shared, loop = std::move(loop), on_panic = std::move(on_panic)] {
      // The scan's own boundary: a panic is reported and fails the scan,
      // never the program.
      if (!run_catching_panic(loop)) {
        shared.panicked = true;
        shared.stop = true;
        on_panic();
      }
      std::lock_guard lock(shared.mutex);
      if (--shared.running == 0) shared.ended_cv.notify_all();
    };
    if (thread_owner("reader-scan").start(std::move(name), std::move(body))) return true;
    std::lock_guard lock(shared.mutex);
    --shared.running;
    spawn_failed = true;
    shared.stop = true;
    return false;
  };
  for (unsigned worker = 0; worker < workers; ++worker) {
    if (worker >= read_ahead) {
      if (!start(fmt::format("region-scan-{}", worker),
                 [&memory, regions, worker, &shared, &search] { worker_loop(memory, regions, worker, shared, search); },
                 [] {}))
        break;
      continue;
    }
    ChunkRing& ring = *rings[worker];
    const bool started =
        start(fmt::format("region-scan-{}", worker), [worker, &ring, &search] { ring_search_loop(worker, ring, search); },
              [&ring] { ring.abandon(); }) &&
        start(fmt::format("region-read-{}", worker),
              [&memory, regions, &shared, &ring] {
                read_ahead_loop(memory, regions, shared, ring);
                ring.finish();
              },
              [&ring] { ring.finish(); });
    if (!started) {
      // A worker without its reader, or a reader without its worker.
      ring.abandon();
      break;
    }
  }
  std::unique_lock lock(shared.mutex);
  shared.ended_cv.wait(lock, [&] { return shared.running == 0; });
  if (spawn_failed) return std::unexpected(std::string("failed to spawn thread"));
  if (shared.panicked) return std::unexpected(std::string("a scoped thread panicked"));
  return {};
}

}  // namespace qm::reader
