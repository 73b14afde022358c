// The schema walk over a schema of the game's size in the fake game (5,000
// classes, 100,000 declared fields), next to as many bare 64-byte
// process_vm_readv calls as the walk made reads, in the same run. The walk
// may read about once per declared field (each class's own fields read
// once however many classes derive from it), and cost little beyond its
// system calls.
#include <benchmark/benchmark.h>
#include <sys/uio.h>

#include <cstdio>

#include "fake_game/schema_system.h"
#include "reader/schema/schema_dump.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

using qm::fake_game::FakeGame;
using qm::fake_game::Layout;

FakeGame* g_game = nullptr;
qm::reader::ProcessMemory* g_memory = nullptr;
qm::fake_game::SchemaScenario g_schema;
std::uint64_t g_reads_per_walk = 0;
std::uint64_t g_arena_size = 0;
std::size_t g_layout_fields = 0;  // fields in the layouts, inherited ones included

void BM_SchemaDump(benchmark::State& state) {
  for (auto _ : state) {
    const std::uint64_t before = g_memory->reads();
    auto index = qm::reader::schema_dump(*g_memory, g_schema.system);
    if (!index || index->class_fields.size() < g_schema.classes) state.SkipWithError("the walk failed");
    g_reads_per_walk = g_memory->reads() - before;
    benchmark::DoNotOptimize(index);
    // Letting the index go is not part of the walk.
    state.PauseTiming();
    index = std::unexpected(qm::reader::ReaderError::other("released"));
    state.ResumeTiming();
  }
}

// As many reads as one walk makes, 64 bytes each, spread over the arena
// the schema lies in.
void BM_RawReads(benchmark::State& state) {
  const std::uint64_t arena = qm::fake_game::kArenaBase;
  const std::uint64_t span = g_arena_size - 64;
  std::uint8_t buffer[64];
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < g_reads_per_walk; ++i) {
      iovec local{buffer, sizeof buffer};
      iovec remote{reinterpret_cast<void*>(arena + (i * 4160) % span), sizeof buffer};
      if (::process_vm_readv(g_game->pid(), &local, 1, &remote, 1, 0) != sizeof buffer)
        state.SkipWithError("a raw read failed");
    }
    benchmark::DoNotOptimize(buffer);
  }
}

BENCHMARK(BM_SchemaDump)->Unit(benchmark::kMillisecond)->Repetitions(6)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawReads)->Unit(benchmark::kMillisecond)->Repetitions(6)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  Layout layout;
  g_schema = qm::fake_game::realistic_schema(layout);
  g_arena_size = layout.arena().size;
  auto bench = qm::bench::bench_game_start(layout);
  if (!bench.memory) return bench.exit_code;
  g_game = &*bench.game;
  g_memory = &*bench.memory;
  // One walk first, so the raw side knows how many reads to make.
  {
    const std::uint64_t before = g_memory->reads();
    auto index = qm::reader::schema_dump(*g_memory, g_schema.system);
    if (!index) {
      std::fprintf(stderr, "the walk failed: %s\n", qm::reader::reader_error_display(index.error()).c_str());
      return 1;
    }
    g_reads_per_walk = g_memory->reads() - before;
    for (const auto& [name, fields] : index->class_fields) g_layout_fields += fields.size();
  }

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  std::printf("reads per declared field: %.3f (%llu reads for %zu declared fields of %zu classes, %zu fields "
              "in their layouts with bases; target: at most 3)\n",
              double(g_reads_per_walk) / double(g_schema.declared_fields),
              static_cast<unsigned long long>(g_reads_per_walk), g_schema.declared_fields, g_schema.classes,
              g_layout_fields);
  if (fastest["BM_SchemaDump"] > 0 && fastest["BM_RawReads"] > 0)
    std::printf("ratio: the walk takes %.3fx the time of as many raw 64-byte process_vm_readv calls "
                "(target: at most 1.5)\n",
                fastest["BM_SchemaDump"] / fastest["BM_RawReads"]);
  benchmark::Shutdown();
  return 0;
}
