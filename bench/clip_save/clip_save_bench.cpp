// What one highlight save costs next to the cut it starts with, measured in
// the same run: the capture engine records 30 s of a moving picture (720p30,
// x264, the desktop's audio) in the bench's own desktop, as a fragmented
// MP4; then a 15 s highlight window (10 s before its kill, 5 s after, the
// default pre- and post-roll) is saved from it again and again, from the
// window to its row in a real clips.db with the interface told, and, in
// alternation, only cut out of it as the save cuts it (clip_copy, the stream
// copy inside the program, without the thumbnail). The save's thumbnail is
// made from a keyframe the cut already reads. Each side's fastest repetition
// counts. It prints both times, the ratio (aim <= 1.2) and the steps of the
// last save as the debug log has them.
// Outside the desktop harness it starts itself inside one.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "capture/ffmpeg/probe.h"
#include "capture/libav/clip_copy.h"
#include "capture/manager.h"
#include "capture/session/recording_output.h"
#include "capture/session/session_build.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"
#include "capture/triggers/highlight_clip_save.h"
#include "diag/log.h"
#include "diag/vitals.h"
#include "platform/child_process.h"
#include "platform/data_dir.h"
#include "support/desktop_harness.h"
#include "support/fastest_runs.h"

namespace {
namespace fs = std::filesystem;
using namespace qm;

constexpr double kRecordSeconds = 30;

// Keeps the last "clip saved in" line of the triggers' debug log.
class SaveSteps : public log::Layer {
 public:
  log::Level max_level() const override { return log::Level::Debug; }
  void on_event(const log::Record& record) override {
    if (record.message.find("clip saved in") == std::string::npos &&
        record.message.find("failed") == std::string::npos)
      return;
    std::lock_guard lock(mutex_);
    last_ = record.message;
  }
  std::string last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  std::string last_;
};

SaveSteps* g_steps = nullptr;

struct World {
  fs::path dir;
  fs::path recording;
  capture::ClipSaving saving;
  std::shared_ptr<capture::ClipStore> clips;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "clip_save: %s\n", why.c_str());
  std::exit(1);
}

// The engine's recording of a moving picture, as a match recording is made.
fs::path record(const fs::path& dir) {
  auto picture = platform::ChildProcess::spawn(
      {.argv = {"ffplay", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-an", "-noborder",
                "-left", "0", "-top", "0"},
       .err = platform::Stdio::Null});
  if (!picture) fail("ffplay: " + picture.error());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  capture::CaptureSessionDeps deps;
  // A game without a window: the whole X screen is captured.
  deps.game_pid = [] { return std::optional<std::uint32_t>(static_cast<std::uint32_t>(::getpid())); };
  deps.video_config = [] {
    capture::VideoConfig config;
    config.resolution = capture::VideoResolution::P720;
    config.fps = 30;
    config.encoder = capture::VideoEncoderChoice::X264;
    return config;
  };
  deps.audio_config = [] { return capture::AudioConfig{}; };
  deps.data_dir = dir / "data";
  auto session = capture::capture_session_build(deps);
  if (!session) fail(session.error());
  const fs::path recording = dir / "rec_1.mp4";
  if (auto started = capture::recording_output_start(*session, recording); !started) fail(started.error());
  std::this_thread::sleep_for(std::chrono::duration<double>(kRecordSeconds));
  auto stopped = session->context->output_stop(session->recording->output);
  session->recording.reset();
  diag::vitals_set_recording(false);
  if (!stopped) fail(stopped.error());
  { capture::CaptureSession ended = std::move(*session); }
  picture->kill();
  (void)picture->wait();
  return recording;
}

World& world() {
  static World made = [] {
    World w;
    std::string pattern = (fs::temp_directory_path() / "qm-bench-clip-save.XXXXXX").string();
    w.dir = ::mkdtemp(pattern.data());
    ::setenv("LOCALAPPDATA", (w.dir / "local").c_str(), 1);
    ::setenv("QUILLMARSH_FFMPEG_URL", "", 1);
    w.recording = record(w.dir);
    w.clips = capture::clip_store_open();
    if (!capture::capture_setting_put(*w.clips, capture::kCaptureDirKey, (w.dir / "captures").string()))
      fail("capture folder not stored");
    auto manager = std::make_shared<capture::CaptureManager>();
    manager->clip_store = w.clips;
    w.saving.clips = capture::clip_index_of(manager);
    auto length = capture::media_duration_probe(w.recording);
    std::printf("recording %.1f s, %.1f MB\n", length.value_or(0), fs::file_size(w.recording) / 1e6);
    return w;
  }();
  return made;
}

capture::HighlightWindow kill_window() {
  capture::HighlightWindow window;
  window.events = {{"kill", 18.0}};
  window.anchor = 18.0;
  window.pre = 10.0;
  window.end = 23.0;
  window.score = 120;
  window.smart = true;
  return window;
}

void forget_clip(World& w, std::int64_t id) {
  (void)w.clips->with_connection([&](store::Connection& db) -> Result<void> {
    auto rows = TRY(db.query("DELETE FROM clips WHERE id = ?1 RETURNING file_path, thumbnail_path", {id}));
    std::error_code ec;
    for (const store::Row& row : rows)
      for (std::size_t i = 0; i < row.size(); ++i)
        if (const std::string* path = row[i].text()) fs::remove(*path, ec);
    return Ok();
  });
}

void BM_HighlightSave(benchmark::State& state) {
  World& w = world();
  const capture::HighlightWindow window = kill_window();
  for (auto _ : state) {
    const capture::ClipSaveOutcome saved =
        capture::highlight_clip_save(w.saving, w.recording, window, "1", 7, "Normal", "Ranked");
    state.PauseTiming();
    if (saved.kind != capture::ClipSaveOutcome::Kind::Stored) state.SkipWithError(saved.error.c_str());
    forget_clip(w, saved.clip_id);
    state.ResumeTiming();
  }
}

void BM_CutAlone(benchmark::State& state) {
  World& w = world();
  const capture::HighlightWindow window = kill_window();
  const fs::path out = w.dir / "cut.mp4";
  for (auto _ : state) {
    const double start = window.anchor - window.pre;
    if (auto cut = capture::clip_copy({w.recording, start, window.end - start, out, std::nullopt, {}}); !cut)
      state.SkipWithError(cut.error().c_str());
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_HighlightSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_CutAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

class RatioReporter : public qm::bench::FastestReporter {
 public:
  void Finalize() override {
    FastestReporter::Finalize();
    const double cut = fastest["BM_CutAlone"], save = fastest["BM_HighlightSave"];
    if (cut <= 0) return;
    std::printf("fastest runs: highlight save %.0f ms, the cut alone %.0f ms\n", save, cut);
    std::printf("ratio save / cut: %.2fx (aim <= 1.2)\n", save / cut);
    if (g_steps) std::printf("last save: %s\n", g_steps->last().c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!qm::bench::in_desktop_harness(QM_SOURCE_DIR "/scripts/with-desktop", argc, argv))
    fail("cannot start the desktop harness");
  {
    auto steps = std::make_unique<SaveSteps>();
    g_steps = steps.get();
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(std::move(steps));
    log::install_layers(std::move(layers));
  }
  qm::bench::initialize_interleaved(argc, argv);
  (void)world();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::error_code ec;
  fs::remove_all(world().dir, ec);
  benchmark::Shutdown();
  return 0;
}
