// Processes posing as the game, beside the twelve-player fake match (50
// modifiers on every pawn) in the same run: a tick over a game listing 30,000 more player controllers than
// a match holds, whose walk of the full entity table may cost at most 10
// times the match's tick and must stay under a second; and an attach to a
// client.dll whose header claims 4 GiB, refused in at most the time of the
// match's whole attach. The peak memory of the run is printed too: the
// posing games may not grow it by more than 64 MiB. And the size of the
// match's live document in full detail, against the document's cap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fake_game/live_match.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "platform/proc_info.h"
#include "reader/core/reader_attach.h"
#include "reader/live/reader_tick.h"
#include "support/fake_game_bench.h"
#include "support/fastest_runs.h"

namespace {

using qm::reader::ReaderCore;

ReaderCore* g_match = nullptr;
ReaderCore* g_crowd = nullptr;
ReaderCore* g_huge = nullptr;

std::uint64_t peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  return 0;
}

void point_at(ReaderCore& reader, const qm::fake_game::FakeGame& game) {
  reader.source.processes = [pid = static_cast<std::uint32_t>(game.pid())] {
    auto table = qm::platform::process_list();
    std::erase_if(table, [&](const auto& p) { return p.pid != pid; });
    return table;
  };
}

void tick(benchmark::State& state, ReaderCore& reader) {
  for (auto _ : state) {
    const qm::reader::LiveTick tick = qm::reader::reader_tick(reader);
    if (tick.read_error) state.SkipWithError(tick.read_error->c_str());
    benchmark::DoNotOptimize(tick);
  }
}

void BM_MatchTick(benchmark::State& state) { tick(state, *g_match); }
void BM_CrowdTick(benchmark::State& state) { tick(state, *g_crowd); }

void BM_MatchAttach(benchmark::State& state) {
  for (auto _ : state)
    if (!qm::reader::reader_attach(*g_match)) state.SkipWithError("the attach failed");
}

void BM_HugeImageAttach(benchmark::State& state) {
  for (auto _ : state)
    if (qm::reader::reader_attach(*g_huge)) state.SkipWithError("the attach took the image");
}

BENCHMARK(BM_MatchTick)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_CrowdTick)->Unit(benchmark::kMillisecond)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_MatchAttach)->Unit(benchmark::kMillisecond)->Repetitions(6)->Iterations(2)->UseRealTime();
BENCHMARK(BM_HugeImageAttach)->Unit(benchmark::kMillisecond)->Repetitions(6)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);

  qm::fake_game::Layout huge = qm::fake_game::live_match();
  huge.client_image_claim(0xFFFF'F000);
  auto match_game = qm::bench::bench_game_start(qm::fake_game::live_match(50));
  auto crowd_game = qm::bench::bench_game_start(qm::fake_game::live_match(0, 30'000));
  auto huge_game = qm::bench::bench_game_start(huge);
  for (const auto* bench : {&match_game, &crowd_game, &huge_game})
    if (!bench->memory) return bench->exit_code;

  ReaderCore match, crowd, huge_reader;
  point_at(match, *match_game.game);
  point_at(crowd, *crowd_game.game);
  point_at(huge_reader, *huge_game.game);
  for (ReaderCore* reader : {&match, &crowd})
    if (auto attached = qm::reader::reader_attach(*reader); !attached) {
      std::fprintf(stderr, "cannot attach to the fake game: %s\n",
                   qm::reader::reader_error_display(attached.error()).c_str());
      return 1;
    }
  g_match = &match;
  g_crowd = &crowd;
  g_huge = &huge_reader;
  match.live_detail_full = true;
  std::string document;
  (void)qm::livedoc::live_snapshot_json(qm::reader::reader_tick(match).roster, document);
  match.live_detail_full = false;
  (void)qm::reader::reader_tick(match);  // the caches filled, as in a match
  const qm::reader::LiveTick first = qm::reader::reader_tick(crowd);
  const std::uint64_t peak_before = peak_resident_kib();

  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_MatchTick"] > 0)
    std::printf("ratio: a tick over %llu player controllers takes %.2f ms, %.3fx the %.2f ms of the match's tick "
                "(target: at most 10, and under 1000 ms); its note: %s\n",
                static_cast<unsigned long long>(first.census.player_controller_count), fastest["BM_CrowdTick"],
                fastest["BM_CrowdTick"] / fastest["BM_MatchTick"], fastest["BM_MatchTick"],
                first.roster->note.value_or("none").c_str());
  if (fastest["BM_MatchAttach"] > 0)
    std::printf("ratio: refusing a 4 GiB image takes %.2f ms, %.3fx the %.2f ms of the match's attach "
                "(target: at most 1); its text: %s\n",
                fastest["BM_HugeImageAttach"], fastest["BM_HugeImageAttach"] / fastest["BM_MatchAttach"],
                fastest["BM_MatchAttach"], huge_reader.last_error.value_or("none").c_str());
  std::printf("size: the match's live document in full detail is %zu KiB (cap: %zu KiB)\n", document.size() >> 10,
              qm::livedoc::kLiveDocumentMax >> 10);
  std::printf("memory: the peak resident size grew by %llu KiB over the runs (target: under 65536)\n",
              static_cast<unsigned long long>(peak_resident_kib() - peak_before));
  benchmark::Shutdown();
  return 0;
}
