// The capture engine over the real library under the audio harness: Xvfb
// with openbox, PulseAudio with "nullsink" and the 660 Hz "testmic" as the
// defaults, and a copy of the tone client named "deadlock.exe" as the game.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "../session/media_check.h"
#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "platform/child_process.h"
#include "platform/data_dir.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "tone_client/tone_client.h"
#include "support/environment.h"

namespace qm::capture {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using log::Level;

constexpr const char* kChildPathVar = "QM_ENGINE_CHILD_RECORDING";

// The engine's exchanges that the callers' helpers do not cover.
Result<void> mic_start(const CaptureSender& sender, const shell::AppHandle& app, std::vector<MicFilter> filters) {
  return capture_engine_exchange<void>(sender, [&](auto reply) {
    return CaptureRequest::MicTestStart{std::move(reply), shell::EventSender(app, kMicLevelEvent), std::move(filters)};
  });
}
Result<void> mic_update(const CaptureSender& sender, std::vector<MicFilter> filters) {
  return capture_engine_exchange<void>(
      sender, [&](auto reply) { return CaptureRequest::MicTestUpdate{std::move(reply), std::move(filters)}; });
}
Result<void> simple(const CaptureSender& sender, auto make) { return capture_engine_exchange<void>(sender, make); }

bool fragments_written(const fs::path& file, int count) {
  return qm::testing::eventually(
      [&] {
        auto boxes = fs::exists(file) ? testing::mp4_boxes(file) : std::vector<std::string>{};
        return std::count(boxes.begin(), boxes.end(), "moof") >= count;
      },
      std::chrono::seconds(30));
}

class EngineDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
    auto store = clip_store_open();
    ASSERT_TRUE(capture_setting_put(*store, kCaptureDirKey, (dir.path() / "captures").string()));
  }

  void start_game() {
    fs::path module = dir.path() / "steamapps" / "common" / "Deadlock" / "game" / "bin" / "client.dll";
    fs::create_directories(module.parent_path());
    std::ofstream(module, std::ios::binary) << std::string(8192, 'M');
    qm::testing::ToneOptions options;
    options.play = true;
    options.map_file = module;
    options.windows = {{"Deadlock", "deadlock.exe"}};
    auto client = qm::testing::ToneClient::start("deadlock.exe", options);
    ASSERT_TRUE(client) << client.error();
    game = std::move(*client);
  }

  std::shared_ptr<CaptureManager> manager() {
    auto made = capture_manager_new();
    EXPECT_TRUE(made) << made.error();
    return made ? *made : nullptr;
  }

  qm::test::TempDir dir;
  qm::test::ScopedEnv data{"LOCALAPPDATA", dir.path().string()};
  std::unique_ptr<qm::testing::ToneClient> game;
};

TEST_F(EngineDesktop, MicTestHearsTheMicrophoneAndLeavesNoLibraryBehind) {
  qm::testing::LogCapture logs;
  auto host = std::make_shared<test::TestHost>();
  shell::AppHandle app(host);
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, Json>> levels;
  app.listen("mic_level", [&](const Json& payload) {
    std::lock_guard lock(mutex);
    levels.emplace_back(Clock::now(), payload);
  });
  auto capture = manager();
  ASSERT_TRUE(capture);
  CaptureSender sender = capture_engine_sender(*capture);

  auto started = mic_start(sender, app, {{"gain_filter", true, {{"db", 0.0}}}, {"bogus", true, nullptr}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(logs.matching(Level::Info, "monitoring started"),
            std::vector<std::string>{"mic test: monitoring started (1 filter(s))"});
  EXPECT_TRUE(capture_status_request(sender).mic_testing);
  // The sine microphone reaches the meter within a few seconds.
  auto heard = [&] {
    std::lock_guard lock(mutex);
    return levels.size() >= 20 && levels.back().second["peak"].get<double>() > -60.0;
  };
  ASSERT_TRUE(qm::testing::eventually(heard));
  {
    std::lock_guard lock(mutex);
    auto span = std::chrono::duration<double, std::milli>(levels.back().first - levels.front().first).count();
    double interval = span / static_cast<double>(levels.size() - 1);
    EXPECT_GE(interval, 95.0);
    EXPECT_LE(interval, 250.0);  // 100 ms of sleep plus an emit, on a busy machine
  }

  ASSERT_TRUE(mic_update(sender, {}));
  EXPECT_EQ(logs.matching(Level::Info, "rebuilt"), std::vector<std::string>{"mic test: filter chain rebuilt (0 filter(s))"});
  ASSERT_TRUE(simple(sender, [](auto reply) { return CaptureRequest::MicTestStop{std::move(reply)}; }));
  EXPECT_FALSE(capture_status_request(sender).mic_testing);

  // A capture session can start: the test left no library running.
  start_game();
  auto capturing = simple(sender, [](auto reply) { return CaptureRequest::Start{std::move(reply)}; });
  ASSERT_TRUE(capturing) << capturing.error();
  EXPECT_TRUE(capture_status_request(sender).running);
  EXPECT_TRUE(capture_stop_request(sender));
}

TEST_F(EngineDesktop, WithoutASoundServerTheMicTestIsRefusedAndTheNextStartWorks) {
  auto host = std::make_shared<test::TestHost>();
  shell::AppHandle app(host);
  auto capture = manager();
  ASSERT_TRUE(capture);
  CaptureSender sender = capture_engine_sender(*capture);
  {
    qm::test::ScopedEnv no_server("PULSE_SERVER", "unix:" + (dir.path() / "no-such-socket").string());
    auto refused = mic_start(sender, app, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "audio monitoring is unavailable (no output device?)");
    CaptureStatus status = capture_status_request(sender);
    EXPECT_FALSE(status.mic_testing);
    EXPECT_EQ(status.last_error, refused.error());
  }
  auto started = mic_start(sender, app, {});
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(simple(sender, [](auto reply) { return CaptureRequest::MicTestStop{std::move(reply)}; }));
}

TEST_F(EngineDesktop, RecordsThroughTheManager) {
  qm::testing::LogCapture logs;
  start_game();
  auto capture = manager();
  ASSERT_TRUE(capture);
  CaptureSender sender = capture_engine_sender(*capture);
  fs::path file = dir.path() / "captures" / "matches" / "rec_1.mp4";
  auto started = recording_start_request(sender, file);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, file);
  CaptureStatus status = capture_status_request(sender);
  EXPECT_TRUE(status.running && status.recording);
  EXPECT_EQ(status.encoder, "x264 (CPU)");
  ASSERT_TRUE(fragments_written(file, 3));
  capture_health_check_send(sender, 10);
  auto stopped = recording_stop_request(sender);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, file);
  EXPECT_TRUE(logs.matching(Level::Warn, "forcing it to stop").empty());
  auto streams = testing::probe_streams(*stopped);
  ASSERT_TRUE(streams) << streams.error();
  ASSERT_EQ(streams->size(), 2u) << streams->dump();
  EXPECT_EQ((*streams)[0]["codec_name"], "h264");
  EXPECT_EQ((*streams)[1]["codec_name"], "aac");
  EXPECT_TRUE(capture_stop_request(sender));
}

// Recording after recording stops when asked, whether the recording alone
// ends or the whole capture with it, while a child started meanwhile runs
// on: none of them needs a forced stop, and every file plays.
TEST_F(EngineDesktop, EveryStopEndsItsRecording) {
  qm::testing::LogCapture logs;
  start_game();
  auto capture = manager();
  ASSERT_TRUE(capture);
  CaptureSender sender = capture_engine_sender(*capture);
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    fs::path file = dir.path() / "captures" / "matches" / fmt::format("rec_{}.mp4", round);
    ASSERT_TRUE(recording_start_request(sender, file));
    ASSERT_TRUE(fragments_written(file, 2));
    auto child = platform::ChildProcess::spawn({.argv = {"sleep", "30"}});
    ASSERT_TRUE(child) << child.error();
    if (round % 2 == 0) {
      ASSERT_TRUE(capture_stop_request(sender));
    } else {
      auto stopped = recording_stop_request(sender);
      ASSERT_TRUE(stopped) << stopped.error();
    }
    EXPECT_TRUE(testing::run_tool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}));
  }
  EXPECT_TRUE(logs.matching(Level::Warn, "forcing it to stop").empty());
  EXPECT_FALSE(capture_status_request(sender).recording);
}

// The child of the next test: records until SIGTERM, then leaves as the
// program does at exit.
TEST_F(EngineDesktop, DISABLED_RecordUntilTerminated) {
  const char* path = std::getenv(kChildPathVar);
  ASSERT_NE(path, nullptr);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);  // before any thread starts
  start_game();
  auto capture = manager();
  ASSERT_TRUE(capture);
  ASSERT_TRUE(recording_start_request(capture_engine_sender(*capture), path));
  int signal = 0;
  sigwait(&term, &signal);
  // The file is closed properly when the stop makes it in time; without
  // that, the fragments written so far are the recording.
  (void)capture_engine_shutdown(*capture, std::chrono::seconds(3));
  game.reset();
  // As the program ends: its threads are detached, so no static destructor
  // may run under them.
  std::fflush(nullptr);
  _exit(0);
}

TEST_F(EngineDesktop, TerminatedWhileRecordingItEndsQuicklyWithAPlayableFile) {
  fs::path file = dir.path() / "terminated.mp4";
  qm::test::ScopedEnv env(kChildPathVar, file.string());
  auto child = platform::ChildProcess::spawn(
      {.argv = {platform::executable_path().string(), "--gtest_also_run_disabled_tests",
                "--gtest_filter=EngineDesktop.DISABLED_RecordUntilTerminated"},
       .out = platform::Stdio::Null});
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(fragments_written(file, 3));
  ::kill(child->pid(), SIGTERM);
  // The exit waits 3 s for the recording to end; the rest of the allowance
  // is for a machine busy with other encoders (a stop left to run its
  // course may take 15 s).
  auto ended = child->wait_for(std::chrono::seconds(10));
  ASSERT_TRUE(ended && *ended) << "still running 10 s after SIGTERM";
  EXPECT_TRUE((*ended)->success()) << (*ended)->text();
  auto check = testing::run_tool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"});
  EXPECT_TRUE(check) << check.error();
  auto streams = testing::probe_streams(file);
  ASSERT_TRUE(streams) << streams.error();
  EXPECT_EQ(streams->size(), 2u);
}

}  // namespace
}  // namespace qm::capture
