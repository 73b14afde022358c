// The object scan for a match id that is nowhere, over a 1 GiB heap of the
// fake game, next to bare process_vm_readv of the same regions by as many
// reading threads at the same lowered priority, in the same run. The scan
// should cost little beyond reading the bytes: its workers search what
// their readers read ahead, in place.
//
// Also measured side by side: the same needle search without read-ahead
// (each worker reads, then searches), and the bare reads in chunks of
// 64 KiB to 4 MiB (the size the scan reads), into ordinary pages and into
// huge pages as the scan's buffers are. Each benchmark's cpu_ms is
// the process's processor time per scan, all threads together.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/huge_buffer.h"
#include "platform/proc_info.h"
#include "reader/scan/needle_search.h"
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

// The object scan's needle search through the engine, with as many workers
// reading ahead as given.
void needle_scan(benchmark::State& state, unsigned read_ahead) {
  const unsigned workers = qm::reader::scan_worker_count();
  std::uint8_t needle[8];
  std::memcpy(needle, &kAbsentMatchId, 8);
  timed_scans(state, [&] {
    std::atomic<std::size_t> found{0};
    auto run = qm::reader::scan_engine_run(
        *g_memory, g_regions, workers,
        [&](unsigned, std::span<const std::uint8_t> chunk, std::uint64_t) {
          qm::reader::needle_positions(chunk, needle, 8, [&](std::size_t) { found.fetch_add(1); });
        },
        read_ahead);
    if (!run || found.load() != 0) state.SkipWithError("the scan failed or found an absent needle");
  });
}

void BM_NeedleScanReadingAhead(benchmark::State& state) {
  needle_scan(state, qm::reader::scan_read_ahead_count(qm::reader::scan_worker_count()));
}
void BM_NeedleScanWithoutReadAhead(benchmark::State& state) { needle_scan(state, 0); }

// Bare reads of the regions in chunks of `chunk_size` bytes by as many
// threads as the scan has readers, into buffers of ordinary pages or, as
// the scan's, of huge pages.
void raw_reads(benchmark::State& state, std::uint64_t chunk_size, bool huge_pages) {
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
        std::vector<std::uint8_t> plain(huge_pages ? 0 : chunk_size);
        const qm::platform::HugeBuffer huge = huge_pages ? qm::platform::huge_buffer_allocate(chunk_size) : nullptr;
        std::uint8_t* const buffer = huge_pages ? huge.get() : plain.data();
        for (std::size_t i; (i = next.fetch_add(1)) < g_regions.size();) {
          const ScanRegion& r = g_regions[i];
          for (std::uint64_t at = 0; at < r.size; at += chunk_size) {
            const std::size_t size = std::min<std::uint64_t>(r.size - at, chunk_size);
            iovec local{buffer, size};
            iovec remote{reinterpret_cast<void*>(r.base + at), size};
            ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
  });
}

constexpr std::uint64_t kRawChunkSizes[] = {64ull << 10, 256ull << 10, 1ull << 20, qm::reader::kScanChunkSize};

std::string raw_reads_name(std::uint64_t chunk_size, bool huge_pages = false) {
  return std::string(huge_pages ? "BM_RawReadsHugePages_" : "BM_RawReads_") + std::to_string(chunk_size >> 10) + "KiB";
}

BENCHMARK(BM_ObjectScan)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_NeedleScanReadingAhead)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_NeedleScanWithoutReadAhead)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (std::uint64_t chunk_size : kRawChunkSizes) {
    for (bool huge_pages : {false, true}) {
      benchmark::RegisterBenchmark(raw_reads_name(chunk_size, huge_pages).c_str(),
                                   [chunk_size, huge_pages](benchmark::State& state) {
                                     raw_reads(state, chunk_size, huge_pages);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(6)
          ->UseRealTime();
    }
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
  const double raw = fastest[raw_reads_name(qm::reader::kScanChunkSize)];
  if (fastest["BM_ObjectScan"] > 0 && raw > 0) {
    std::printf("%u workers, %u of them reading ahead, on %u processors\n", workers,
                qm::reader::scan_read_ahead_count(workers), qm::platform::logical_cpu_count());
    std::printf("ratio: the object scan runs at %.3fx the bytes/s of raw 4 MiB process_vm_readv by as many reading "
                "threads (target: at least 0.95)\n",
                raw / fastest["BM_ObjectScan"]);
    std::printf("the object scan against raw reads into huge pages, as its own: %.3fx\n",
                fastest[raw_reads_name(qm::reader::kScanChunkSize, true)] / fastest["BM_ObjectScan"]);
    std::printf("the needle search alone: %.3fx reading ahead, %.3fx without\n",
                raw / fastest["BM_NeedleScanReadingAhead"], raw / fastest["BM_NeedleScanWithoutReadAhead"]);
    for (std::uint64_t chunk_size : kRawChunkSizes) {
      std::printf("raw reads in %4llu KiB chunks: %.3fx the time of 4 MiB chunks, %.3fx into huge pages\n",
                  static_cast<unsigned long long>(chunk_size >> 10), fastest[raw_reads_name(chunk_size)] / raw,
                  fastest[raw_reads_name(chunk_size, true)] / raw);
    }
  }
  benchmark::Shutdown();
  return 0;
}
