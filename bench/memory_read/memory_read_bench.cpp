// Reads of the fake game's memory through the reader's handle, next to the
// bare process_vm_readv system call with the same sizes in the same run:
// 256 MiB in 4 MiB blocks (bytes/s) and single 8-byte words (reads/s). The
// handle may cost little beyond the system call itself.
#include <benchmark/benchmark.h>
#include <sys/uio.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

using qm::fake_game::FakeGame;
using qm::fake_game::Fill;
using qm::fake_game::Layout;

// The layout in main places the bulk region at this same constant, so the reads land inside it
// only while both use it.
constexpr std::uint64_t kBulk = 0x4'0000'0000;
constexpr std::size_t kBulkSize = 256u << 20;
constexpr std::size_t kBlock = 4u << 20;
// Word reads step 4096 bytes apart, so one iteration spans 4096 * 4096 bytes = 16 MiB. That must
// stay within kBulkSize if either number is raised.
constexpr int kWordReads = 4096;

// Both pointers are set in main before the benchmarks run and point into its local `bench`, which
// owns the objects and outlives the run.
FakeGame* g_game = nullptr;
qm::reader::ProcessMemory* g_memory = nullptr;

// True only when the whole size arrived: process_vm_readv may transfer less than asked and returns
// -1 on an error, and both compare unequal to size.
bool raw_read(std::uint64_t address, void* out, std::size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return ::process_vm_readv(g_game->pid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

void BM_HandleBlocks(benchmark::State& state) {
  // Allocated once outside the timed loop, so the iterations measure reads and not allocation. One
  // iteration makes 256 / 4 = 64 block reads, here and in the raw counterpart.
  std::vector<std::uint8_t> block(kBlock);
  for (auto _ : state)
    for (std::size_t at = 0; at < kBulkSize; at += kBlock)
      if (!g_memory->read_into(kBulk + at, block)) state.SkipWithError("a block read failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBulkSize));
}

void BM_RawBlocks(benchmark::State& state) {
  std::vector<std::uint8_t> block(kBlock);
  for (auto _ : state)
    for (std::size_t at = 0; at < kBulkSize; at += kBlock)
      if (!raw_read(kBulk + at, block.data(), kBlock)) state.SkipWithError("a block read failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBulkSize));
}

void BM_HandleWords(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kWordReads; ++i) {
      // The ull suffix makes the offset a 64-bit product. Each read falls in a different 4096-byte
      // stretch, the last at offset 4095 * 4096.
      auto word = g_memory->read_u64(kBulk + 4096ull * i);
      if (!word) state.SkipWithError("a word read failed");
      benchmark::DoNotOptimize(word);
    }
  state.SetItemsProcessed(state.iterations() * kWordReads);
}

void BM_RawWords(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kWordReads; ++i) {
      std::uint64_t word = 0;
      if (!raw_read(kBulk + 4096ull * i, &word, 8)) state.SkipWithError("a word read failed");
      benchmark::DoNotOptimize(word);
    }
  state.SetItemsProcessed(state.iterations() * kWordReads);
}

// Wall-clock time decides the results. Each pair shares its unit and repetition count, because
// main divides one time by the other.
BENCHMARK(BM_HandleBlocks)->Unit(benchmark::kMillisecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_RawBlocks)->Unit(benchmark::kMillisecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_HandleWords)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_RawWords)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  Layout layout;
  layout.add_region({"bench.bulk", kBulk, kBulkSize, qm::fake_game::kProtRW, Fill::AddressWords});
  auto bench = qm::bench::bench_game_start(layout);
  // Without a reader's handle there is nothing to measure, so the start's own exit code is passed
  // on.
  if (!bench.memory) return bench.exit_code;
  g_game = &*bench.game;
  g_memory = &*bench.memory;

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_HandleBlocks"] > 0 && fastest["BM_HandleWords"] > 0) {
    // Time per iteration; the same work on both sides, so the throughput
    // ratio is the inverse ratio of the times.
    std::printf("ratio: 4 MiB block reads through the handle run at %.3fx the bytes/s of raw process_vm_readv "
                "(target: at least 0.95)\n",
                fastest["BM_RawBlocks"] / fastest["BM_HandleBlocks"]);
    // With 900 us for the raw words and 1000 us for the handle's, this prints 0.900x.
    std::printf("ratio: 8-byte reads through the handle run at %.3fx the reads/s of raw process_vm_readv "
                "(target: at least 0.9)\n",
                fastest["BM_RawWords"] / fastest["BM_HandleWords"]);
  }
  benchmark::Shutdown();
  return 0;
}
