// One auto-capture tick in the middle of a recorded match: 12 players, each
// with 40 modifiers, 12 items and 4 abilities, a stat ring holding its full
// 260 samples, 50 open highlight windows and a warm preferences cache. The
// reference, measured in the same run, is one copy of the tick's live
// snapshot; the tick may cost at most three of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "capture/triggers/auto_capture_tick.h"
#include "capture/triggers/highlight_window.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/fastest_runs.h"
#include "support/played_match.h"

namespace {

using namespace qm::reader;
namespace cap = qm::capture;

LiveSnapshot full_match() { return qm::bench::played_match(); }

struct World {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("qm-bench-autocap-{}", getpid());
  qm::ManualClock clock;
  std::shared_ptr<cap::AutoCapture> capture;
  LiveSnapshot snapshot = full_match();

  World() {
    std::filesystem::create_directories(dir);
    auto store = qm::store::app_store_open_at(dir / "app.db");
    (void)qm::store::settings_set(*store, "preferences", R"({"highlights":{"enabled":true}})");
    // No engine: the one health check of the recording goes nowhere.
    capture = cap::AutoCapture::create([] { return cap::CaptureSender(); }, {.saving = {.settings = store}}, clock)
                  .value();
    auto lock = capture->lock();
    cap::AutoCaptureState& state = capture->state();
    state.recording = true;
    state.match_id = snapshot.match_state.match_id;
    state.recording_path = dir / "rec_38211111.mp4";
    state.recording_started_at = clock.mono();
    for (int i = 0; i < 50; ++i) {
      cap::HighlightWindow window = cap::individual_window("kill", 1e9 + i, 10, 5);
      state.triggers.individual_clips.push_back(window);
    }
  }
  ~World() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

World& world() {
  static World w;
  return w;
}

void BM_AutoCaptureTick(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    w.clock.advance(std::chrono::seconds(1));  // one sample a second keeps the ring full, not growing
    cap::auto_capture_tick(w.capture, w.snapshot, {});
  }
  auto lock = w.capture->lock();
  state.counters["ring"] = static_cast<double>(w.capture->state().triggers.stat_ring.size());
  state.counters["windows"] = static_cast<double>(w.capture->state().triggers.individual_clips.size());
}

void BM_SnapshotCopy(benchmark::State& state) {
  const LiveSnapshot& s = world().snapshot;
  for (auto _ : state) {
    LiveSnapshot copy = s;
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_AutoCaptureTick)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_SnapshotCopy)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  // Fill the ring and warm the preferences cache before anything is timed.
  for (int i = 0; i < 300; ++i) {
    world().clock.advance(std::chrono::seconds(1));
    cap::auto_capture_tick(world().capture, world().snapshot, {});
  }
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_AutoCaptureTick"] > 0 && fastest["BM_SnapshotCopy"] > 0)
    std::printf("ratio: one tick takes %.2f us, one copy of its snapshot %.2f us: %.2fx (target: at most 3x)\n",
                fastest["BM_AutoCaptureTick"], fastest["BM_SnapshotCopy"],
                fastest["BM_AutoCaptureTick"] / fastest["BM_SnapshotCopy"]);
  benchmark::Shutdown();
  return 0;
}
