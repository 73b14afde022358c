// One live tick over the twelve-player fake match with 50 modifiers on
// every pawn and full detail off: its time and its read calls, beside the
// floor measured in the same run, that many bare 8-byte process_vm_readv
// calls. A tick may cost at most one read per modifier plus 80 per player,
// and at most twice the floor.
#include <benchmark/benchmark.h>
#include <sys/uio.h>

#include <cstdio>

#include "fake_game/live_match.h"
#include "platform/proc_info.h"
#include "reader/core/reader_attach.h"
#include "reader/live/reader_tick.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

constexpr std::size_t kModifiersPerPawn = 50;
constexpr std::uint64_t kReadsPerPlayer = 80;

qm::fake_game::FakeGame* g_game = nullptr;
qm::reader::GameReader* g_reader = nullptr;
std::uint64_t g_tick_reads = 0;  // read calls of one tick once the caches are warm
std::uint64_t g_floor_from = 0, g_floor_size = 0;

void BM_LiveTick(benchmark::State& state) {
  for (auto _ : state) {
    const std::uint64_t before = g_reader->process()->reads();
    const qm::reader::LiveTick tick = qm::reader::reader_tick(*g_reader);
    if (tick.read_error) state.SkipWithError(tick.read_error->c_str());
    g_tick_reads = g_reader->process()->reads() - before;
    benchmark::DoNotOptimize(tick);
  }
  state.counters["reads"] = static_cast<double>(g_tick_reads);
}

// As many bare 8-byte reads as one tick makes, over the scenario's memory.
void BM_SyscallFloor(benchmark::State& state) {
  for (auto _ : state)
    for (std::uint64_t i = 0; i < g_tick_reads; ++i) {
      std::uint64_t word = 0;
      iovec local{&word, sizeof word};
      iovec remote{reinterpret_cast<void*>(g_floor_from + (i * 64) % g_floor_size), sizeof word};
      if (::process_vm_readv(g_game->pid(), &local, 1, &remote, 1, 0) != sizeof word)
        state.SkipWithError("a raw read failed");
      benchmark::DoNotOptimize(word);
    }
}

BENCHMARK(BM_LiveTick)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_SyscallFloor)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  const qm::fake_game::Layout layout = qm::fake_game::live_match(kModifiersPerPawn);
  auto bench = qm::bench::bench_game_start(layout);
  if (!bench.memory) return bench.exit_code;
  g_game = &*bench.game;
  const auto arena = layout.arena();
  g_floor_from = arena.address;
  g_floor_size = arena.size - 8;

  qm::reader::GameReader reader;
  reader.source.processes = [pid = static_cast<std::uint32_t>(g_game->pid())] {
    auto table = qm::platform::process_list();
    std::erase_if(table, [&](const auto& p) { return p.pid != pid; });
    return table;
  };
  if (auto attached = qm::reader::reader_attach(reader); !attached) {
    std::fprintf(stderr, "cannot attach to the fake game: %s\n",
                 qm::reader::reader_error_display(attached.error()).c_str());
    return 1;
  }
  g_reader = &reader;
  reader.live_detail_full = false;
  // The first tick fills the caches (class names, field lists); every
  // later one is what a match costs.
  const qm::reader::LiveTick first = qm::reader::reader_tick(reader);
  std::uint64_t modifiers = 0;
  for (const auto& player : first.roster.players) modifiers += player.pawn_addr.empty() ? 0 : kModifiersPerPawn;
  const std::uint64_t players = first.roster.players.size();
  {
    const std::uint64_t before = reader.process()->reads();
    (void)qm::reader::reader_tick(reader);
    g_tick_reads = reader.process()->reads() - before;
  }

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  const std::uint64_t budget = modifiers + kReadsPerPlayer * players;
  std::printf("reads: one tick over %llu players and %llu modifiers makes %llu read calls "
              "(target: at most %llu, one per modifier plus %llu per player)\n",
              static_cast<unsigned long long>(players), static_cast<unsigned long long>(modifiers),
              static_cast<unsigned long long>(g_tick_reads), static_cast<unsigned long long>(budget),
              static_cast<unsigned long long>(kReadsPerPlayer));
  if (fastest["BM_LiveTick"] > 0 && fastest["BM_SyscallFloor"] > 0)
    std::printf("ratio: a tick takes %.1f us, %.3fx the %.1f us of %llu bare 8-byte process_vm_readv calls "
                "(target: at most 2)\n",
                fastest["BM_LiveTick"], fastest["BM_LiveTick"] / fastest["BM_SyscallFloor"],
                fastest["BM_SyscallFloor"], static_cast<unsigned long long>(g_tick_reads));
  benchmark::Shutdown();
  return 0;
}
