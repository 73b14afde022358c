// One pass of the poller in the middle of a played match, with a window
// open: a live tick of twelve players, each with 40 modifiers, 12 items and
// 4 abilities, and three live events, through every step of the pass with
// the program's managed objects beside it (app.db, the live report with the
// feature off, the history worker's channel, the field log not recording)
// and its events sent to a window that drops them. The features above the
// poller leave their slots empty: what is timed is the poller's own path.
// Beside it the same pass with no window open, which writes no document:
// what is left is the steps' own work. The reference, in the same run: the
// pass's live document written alone, the least a pass that shows the match
// must do.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "history/manager.h"
#include "livepush/manager.h"
#include "poller/live_steps.h"
#include "poller/poller_pass.h"
#include "poller/status_event.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "recorder/field_log.h"
#include "store/app_store.h"
#include "support/fastest_runs.h"
#include "support/played_match.h"

namespace {

using namespace qm::reader;
namespace poller = qm::poller;

LiveTick played_tick() {
  LiveTick tick;
  tick.roster = SharedSnapshot(qm::bench::played_match());
  for (std::uint64_t seq = 1; seq <= 3; ++seq) {
    LiveEvent& event = tick.live_events.emplace_back();
    event.seq = seq;
    event.kind = "kill";
    event.match_id = "38211111";
  }
  tick.census.total_entities = 812;
  tick.census.class_breakdown = {{"C_CitadelPlayerPawn", 12}, {"C_NPC_Trooper", 96}};
  return tick;
}

// The attached game: every tick is the same played moment, its document
// shared with the reader as the real one shares it.
class SteadyReader final : public poller::PollerReader {
 public:
  poller::ReaderView view() override { return {true, true, {4242, 0x180000000, "12345"}}; }
  qm::Result<void> attach() override { return {}; }
  bool resolve() override { return true; }
  LiveTick tick() override { return tick_; }
  void detach(const std::string&) override {}
  ReaderStatus status() override { return status_; }

 private:
  LiveTick tick_ = played_tick();
  ReaderStatus status_ = [] {
    ReaderStatus status;
    status.attached = true;
    status.pid = 4242;
    status.client_base = 0x180000000;
    return status;
  }();
};

// A window that takes every event and keeps only the count of its bytes.
class DroppingHost final : public qm::shell::AppHost {
 public:
  void emit(std::string_view, std::string_view payload_text) override { bytes += payload_text.size(); }
  bool run_on_main(std::function<void()>) override { return false; }
  bool run_on_main_after(std::chrono::milliseconds, std::function<void()>) override { return false; }
  qm::shell::WindowPtr get_window(std::string_view) override { return nullptr; }
  std::vector<qm::shell::WindowPtr> windows() override { return {}; }
  qm::Result<qm::shell::WindowPtr> create_window(const qm::shell::WindowConfig&) override {
    return qm::Err("no windows here");
  }
  void request_exit(int) override {}
  void request_restart() override {}
  const std::vector<std::string>& args() const override { return args_; }
  const qm::shell::WindowIcon* default_window_icon() const override { return nullptr; }

  std::atomic<std::uint64_t> bytes{0};

 private:
  std::vector<std::string> args_;
};

struct World {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("qm-bench-poller-{}", getpid());
  std::shared_ptr<DroppingHost> host = std::make_shared<DroppingHost>();
  qm::shell::AppHandle app{host};
  qm::ManualClock clock;
  std::shared_ptr<qm::history::HistoryManager> history = qm::history::history_manager_new();
  std::optional<qm::Receiver<qm::history::HistoryMsg>> history_rx = history->take_receiver();
  std::optional<qm::Receiver<qm::livepush::LivePushMessage>> livepush_rx;
  std::optional<poller::Poller> pass;
  std::atomic<bool> window{true};

  World() {
    std::filesystem::create_directories(dir);
    poller::PollerContext context;
    context.store = qm::store::app_store_open_at(dir / "app.db");
    auto [livepush, receiver] = qm::livepush::livepush_manager_unstarted(context.store, clock);
    livepush_rx.emplace(std::move(receiver));
    context.livepush = livepush;
    context.history = history;
    context.field_log = std::make_shared<qm::recorder::FieldLogRecorder>();
    context.events = {.status = qm::shell::EventSender(app, poller::kStatusEvent),
                      .live = qm::shell::TextSender(app, poller::kLiveEvent),
                      .live_event = qm::shell::EventSender(app, poller::kLiveEventEvent),
                      .walk_report = qm::shell::TextSender(app, poller::kWalkReportEvent),
                      .match_ended = qm::shell::EventSender(app, poller::kMatchEndedEvent)};
    context.reader = std::make_shared<SteadyReader>();
    context.host.bridge_window_exists = [this] { return window.load(); };
    context.clock = &clock;
    context.sleep = [](std::chrono::nanoseconds) {};
    pass.emplace(std::move(context));
  }
  ~World() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // One pass, then the history worker's message of it taken off its channel.
  void run_pass() {
    benchmark::DoNotOptimize(pass->pass());
    while (history_rx->try_recv()) {
    }
  }
};

World& world() {
  static World w;
  return w;
}

void BM_PollerPass(benchmark::State& state) {
  World& w = world();
  w.window = true;
  const std::uint64_t bytes_before = w.host->bytes;
  for (auto _ : state) w.run_pass();
  state.counters["sent_bytes_per_pass"] =
      static_cast<double>(w.host->bytes - bytes_before) / static_cast<double>(state.iterations());
}

void BM_PollerPassWithoutWindow(benchmark::State& state) {
  World& w = world();
  w.window = false;
  for (auto _ : state) w.run_pass();
}

void BM_LiveDocumentAlone(benchmark::State& state) {
  const LiveTick tick = played_tick();
  for (auto _ : state) {
    std::string text;
    text.reserve(128);
    benchmark::DoNotOptimize(qm::livedoc::live_snapshot_json(*tick.roster, text));
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_PollerPass)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_PollerPassWithoutWindow)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();
BENCHMARK(BM_LiveDocumentAlone)->Unit(benchmark::kMicrosecond)->Repetitions(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  // The first passes attach and log the roster once; the rest are steady.
  for (int i = 0; i < 50; ++i) world().run_pass();
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  if (fastest["BM_PollerPass"] > 0 && fastest["BM_LiveDocumentAlone"] > 0)
    std::printf("ratio: one pass takes %.1f us, its live document alone %.1f us: %.2fx\n", fastest["BM_PollerPass"],
                fastest["BM_LiveDocumentAlone"], fastest["BM_PollerPass"] / fastest["BM_LiveDocumentAlone"]);
  if (fastest["BM_PollerPassWithoutWindow"] > 0)
    std::printf("without a window: one pass takes %.2f us\n", fastest["BM_PollerPassWithoutWindow"]);
  benchmark::Shutdown();
  return 0;
}
