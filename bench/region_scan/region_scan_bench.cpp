// The object scan for a match id that is nowhere, over a 1 GiB heap of the
// fake game, next to bare process_vm_readv of the same regions in 4 MiB
// reads by as many threads at the same lowered priority, in the same run.
// The scan should cost little beyond reading the bytes (goal: at least
// 0.95x their bytes per second); each worker searches the chunk in the
// buffer it read it into.
//
// Also measured side by side: the bare reads in chunks of 64 KiB to 4 MiB.
// Each benchmark's cpu_ms is the process's processor time per scan, all its
// threads together.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/proc_info.h"
#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/scan_region.h"
#include "reader/memory_scans/searches.h"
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

double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs `scan` once per iteration, with the processor time it took.
template <typename Scan>
void timed_scans(benchmark::State& state, Scan&& scan) {
  double cpu = 0;
  for (auto _ : state) {
    const double before = process_cpu_ms();
    scan();
    cpu += process_cpu_ms() - before;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHeapSize));
}

void BM_ObjectScan(benchmark::State& state) {
  timed_scans(state, [&] {
    auto found = qm::reader::region_scan_objects(qm::reader::ReflectionOverlay{}, *g_memory, g_regions, kAbsentMatchId);
    if (!found.empty()) state.SkipWithError("an absent match id was found");
  });
}

// Bare reads of the regions in chunks of `chunk_size` bytes by as many
// threads as the scan has workers.
void raw_reads(benchmark::State& state, std::uint64_t chunk_size) {
  const unsigned workers = qm::reader::scan_worker_count();
  const pid_t pid = static_cast<pid_t>(g_memory->handle().pid());
  timed_scans(state, [&] {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        // At the workers' priority: the ratio is the engine's cost, not
        // the scheduler's share for lowered threads on a busy machine.
        qm::platform::lower_current_thread_priority();
        std::vector<std::uint8_t> buffer(chunk_size);
        for (std::size_t i; (i = next.fetch_add(1)) < g_regions.size();) {
          const ScanRegion& r = g_regions[i];
          for (std::uint64_t at = 0; at < r.size; at += chunk_size) {
            const std::size_t size = std::min<std::uint64_t>(r.size - at, chunk_size);
            iovec local{buffer.data(), size};
            iovec remote{reinterpret_cast<void*>(r.base + at), size};
            ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
  });
}

// The reference's chunks: the largest read a user would make of a region.
constexpr std::uint64_t kReferenceChunk = 4ull << 20;
constexpr std::uint64_t kRawChunkSizes[] = {64ull << 10, 256ull << 10, 1ull << 20, kReferenceChunk};

std::string raw_reads_name(std::uint64_t chunk_size) { return "BM_RawReads_" + std::to_string(chunk_size >> 10) + "KiB"; }

BENCHMARK(BM_ObjectScan)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (std::uint64_t chunk_size : kRawChunkSizes) {
    benchmark::RegisterBenchmark(raw_reads_name(chunk_size).c_str(),
                                 [chunk_size](benchmark::State& state) { raw_reads(state, chunk_size); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(6)
        ->UseRealTime();
  }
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
  const unsigned workers = qm::reader::scan_worker_count();
  const double raw = fastest[raw_reads_name(kReferenceChunk)];
  if (fastest["BM_ObjectScan"] > 0 && raw > 0) {
    std::printf("%u workers on %u processors, reading %llu KiB chunks\n", workers, qm::platform::logical_cpu_count(),
                static_cast<unsigned long long>(qm::reader::kScanChunkSize >> 10));
    std::printf("ratio: the object scan runs at %.3fx the bytes/s of raw 4 MiB process_vm_readv by as many reading "
                "threads (target: at least 0.95)\n",
                raw / fastest["BM_ObjectScan"]);
    for (std::uint64_t chunk_size : kRawChunkSizes) {
      std::printf("raw reads in %4llu KiB chunks: %.3fx the time of 4 MiB chunks\n",
                  static_cast<unsigned long long>(chunk_size >> 10), fastest[raw_reads_name(chunk_size)] / raw);
    }
  }
  benchmark::Shutdown();
  return 0;
}
