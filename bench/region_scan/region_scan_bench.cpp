// The object scan for a match id that is nowhere, over a 1 GiB heap of the
// fake game, next to bare process_vm_readv of the same regions in 4 MiB
// reads by as many threads at the same lowered priority, in the same run.
// The scan should cost little beyond reading the bytes.
#include <benchmark/benchmark.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/proc_info.h"
#include "reader/scan/scan_engine.h"
#include "reader/scan/scan_region.h"
#include "reader/scan/searches.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

using qm::fake_game::Fill;
using qm::fake_game::Layout;
using qm::reader::ScanRegion;

constexpr std::uint64_t kHeap = 0x4'0000'0000;
constexpr std::uint64_t kHeapSize = 1ull << 30;
// A match id of the plausible range that the heap does not hold.
constexpr std::uint64_t kAbsentMatchId = 123'456'789;

qm::reader::ProcessMemory* g_memory = nullptr;
std::vector<ScanRegion> g_regions;

void BM_ObjectScan(benchmark::State& state) {
  for (auto _ : state) {
    auto found = qm::reader::region_scan_objects(qm::reader::ReflectionOverlay{}, *g_memory, g_regions, kAbsentMatchId);
    if (!found.empty()) state.SkipWithError("an absent match id was found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHeapSize));
}

void BM_RawReads(benchmark::State& state) {
  const unsigned workers = qm::reader::scan_worker_count();
  const pid_t pid = static_cast<pid_t>(g_memory->handle().pid());
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        // At the workers' priority: the ratio is the engine's cost, not
        // the scheduler's share for lowered threads on a busy machine.
        qm::platform::lower_current_thread_priority();
        std::vector<std::uint8_t> buffer(qm::reader::kScanChunkSize);
        for (std::size_t i; (i = next.fetch_add(1)) < g_regions.size();) {
          const ScanRegion& r = g_regions[i];
          for (std::uint64_t at = 0; at < r.size; at += qm::reader::kScanChunkSize) {
            const std::size_t size = std::min<std::uint64_t>(r.size - at, qm::reader::kScanChunkSize);
            iovec local{buffer.data(), size};
            iovec remote{reinterpret_cast<void*>(r.base + at), size};
            ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHeapSize));
}

BENCHMARK(BM_ObjectScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_RawReads)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  Layout layout;
  layout.add_region({"bench.heap", kHeap, kHeapSize, qm::fake_game::kProtRW, Fill::AddressWords});
  auto bench = qm::bench::bench_game_start(layout);
  if (!bench.memory) return bench.exit_code;
  g_memory = &*bench.memory;
  const qm::platform::Mapping heap{.start = kHeap, .end = kHeap + kHeapSize, .readable = true, .writable = true};
  g_regions = qm::reader::scan_regions_select(std::span(&heap, 1), {});

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_ObjectScan"] > 0) {
    std::printf("ratio: the object scan runs at %.3fx the bytes/s of raw 4 MiB process_vm_readv by as many threads "
                "(target: at least 0.8)\n",
                fastest["BM_RawReads"] / fastest["BM_ObjectScan"]);
  }
  benchmark::Shutdown();
  return 0;
}
