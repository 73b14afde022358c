// One schema search over a cache of 10,000 classes and 200,000 fields, next
// to a bare std::string_view::find loop over the same lower-cased names in
// the same run: the search may cost little more than looking at every name
// once. Then the time to build the cache from a schema of the game's size
// in the fake game, as the first search after an attach pays it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "fake_game/schema_system.h"
#include "reader/commands/schema_search_command.h"
#include "reader/schema/schema_dump.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"
#include "util/text.h"

namespace {

using qm::reader::SchemaSearchCache;

constexpr std::size_t kClasses = 10'000, kFieldsPerClass = 20;
constexpr std::string_view kQuery = "health";

SchemaSearchCache g_cache;

// Names as the game has them; one class in a hundred and one field in fifty
// mention health.
SchemaSearchCache synthetic_cache() {
  SchemaSearchCache cache;
  cache.reserve(kClasses);
  for (std::size_t c = 0; c < kClasses; ++c) {
    auto& cls = cache.emplace_back();
    cls.name = c % 100 == 0 ? fmt::format("C_HealthComponent{}", c) : fmt::format("C_CitadelThing{}", c);
    cls.name_lower = qm::to_lower_ascii(cls.name);
    for (std::size_t f = 0; f < kFieldsPerClass; ++f) {
      auto& field = cls.fields.emplace_back();
      const std::size_t n = c * kFieldsPerClass + f;
      field.name = n % 50 == 0 ? fmt::format("m_flHealthRegen{}", f) : fmt::format("m_nSomeCounter{}", f);
      field.type_name = n % 77 == 0 ? "CHealthBar" : "CNetworkUtlVectorBase< CHandle< C_BaseEntity > >";
      field.name_lower = qm::to_lower_ascii(field.name);
      field.type_lower = qm::to_lower_ascii(field.type_name);
      field.offset = static_cast<std::uint32_t>(f * 8);
    }
  }
  return cache;
}

void BM_SchemaSearch(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qm::reader::schema_search_hits(g_cache, kQuery));
}

void BM_PlainFind(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& cls : g_cache) {
      found += std::string_view(cls.name_lower).find(kQuery) != std::string_view::npos;
      for (const auto& field : cls.fields) {
        found += std::string_view(field.name_lower).find(kQuery) != std::string_view::npos ||
                 std::string_view(field.type_lower).find(kQuery) != std::string_view::npos;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_SchemaSearch)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_PlainFind)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  g_cache = synthetic_cache();

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_SchemaSearch"] > 0 && fastest["BM_PlainFind"] > 0)
    std::printf("ratio: one search over %zu classes and %zu fields takes %.3fx a plain find loop over the same "
                "names (target: at most 2)\n",
                kClasses, kClasses * kFieldsPerClass, fastest["BM_SchemaSearch"] / fastest["BM_PlainFind"]);

  qm::fake_game::Layout layout;
  const auto schema = qm::fake_game::realistic_schema(layout);
  auto bench = qm::bench::bench_game_start(layout);
  if (!bench.memory) return bench.exit_code;
  auto index = qm::reader::schema_dump(*bench.memory, schema.system);
  if (!index) {
    std::fprintf(stderr, "the walk failed: %s\n", qm::reader::reader_error_display(index.error()).c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const SchemaSearchCache built = qm::reader::schema_search_cache_build(*index, *bench.memory);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::size_t fields = 0;
  for (const auto& cls : built) fields += cls.fields.size();
  std::printf("cache build: %.1f ms for %zu classes and %zu fields read from the fake game\n", ms, built.size(), fields);
  benchmark::Shutdown();
  return 0;
}
