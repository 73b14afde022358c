// Clips cut out of a real recording as automatic capture cuts them: the
// moment a window closes, while the recorder still writes. The game's window
// shows the time (the tone client's clock: hundredths of a second as
// sixteen cells), so each clip's first and last pictures tell which moments
// it holds, and its length must be its window's within one frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "capture/manager.h"
#include "capture/session/recording_output.h"
#include "capture/session/session_build.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_rows.h"
#include "capture/store/clip_store.h"
#include "capture/triggers/highlight_clip_save.h"
#include "diag/vitals.h"
#include "media_check.h"
#include "support/environment.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "tone_client/tone_client.h"

namespace qm::capture {
namespace {
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 30;
// The pictures are read back this small: a cell is still 30 pixels wide.
constexpr int kReadWidth = 256, kReadHeight = 144;

// Every picture of a file, one gray byte a pixel at the reading size.
std::vector<std::string> pictures_of(const fs::path& file) {
  auto raw = testing::run_tool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-vf",
                                fmt::format("scale={}:{}", kReadWidth, kReadHeight), "-f", "rawvideo", "-pix_fmt",
                                "gray", "-"});
  EXPECT_TRUE(raw) << raw.error();
  std::vector<std::string> frames;
  const std::size_t size = static_cast<std::size_t>(kReadWidth) * kReadHeight;
  for (std::size_t at = 0; raw && at + size <= raw->size(); at += size) frames.push_back(raw->substr(at, size));
  return frames;
}

// The clock a picture shows, in seconds: the 240x120 window is scaled into
// the 16:9 picture with bars above and below, its cells in two rows.
double clock_of(const std::string& picture) {
  const double scale = std::min(kReadWidth / 240.0, kReadHeight / 120.0);
  const double left = (kReadWidth - 240 * scale) / 2, top = (kReadHeight - 120 * scale) / 2;
  std::uint32_t hundredths = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const double x = left + ((bit % 8) * 30 + 15) * scale, y = top + ((bit < 8 ? 36 : 78) + 18) * scale;
    const auto luma = static_cast<unsigned char>(
        picture[static_cast<std::size_t>(std::lround(y)) * kReadWidth + static_cast<std::size_t>(std::lround(x))]);
    hundredths = hundredths << 1 | (luma > 128 ? 1u : 0u);
  }
  return hundredths / 100.0;
}

class ClipMoment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
    const fs::path module = dir.path() / "steamapps" / "common" / "Deadlock" / "game" / "bin" / "client.dll";
    fs::create_directories(module.parent_path());
    std::ofstream(module, std::ios::binary) << std::string(8192, 'M');
    qm::testing::ToneOptions options;
    options.play = true;
    options.clock = true;
    options.map_file = module;
    options.windows = {{"Deadlock", "deadlock.exe"}};
    auto client = qm::testing::ToneClient::start("deadlock.exe", options);
    ASSERT_TRUE(client) << client.error();
    game = std::move(*client);

    clips = clip_store_open();
    ASSERT_TRUE(clips);
    ASSERT_TRUE(capture_setting_put(*clips, kCaptureDirKey, (dir.path() / "captures").string()));
    auto manager = std::make_shared<CaptureManager>();
    manager->clip_store = clips;
    app.manage(manager);
  }

  qm::test::TempDir dir;
  qm::test::ScopedEnv data{"LOCALAPPDATA", (dir.path() / "local").string()};
  std::unique_ptr<qm::testing::ToneClient> game;
  std::shared_ptr<ClipStore> clips;
  shell::AppHandle app = qm::test::test_app_handle();
};

TEST_F(ClipMoment, ClipsCutAsTheirWindowsCloseHoldTheirWholeMoment) {
  CaptureSessionDeps deps;
  deps.audio_config = [] { return AudioConfig{}; };
  deps.data_dir = dir.path() / "data";
  auto session = capture_session_build(deps);
  ASSERT_TRUE(session) << session.error();
  const fs::path recording = dir.path() / "captures" / "matches" / "rec_1.mp4";
  fs::create_directories(recording.parent_path());
  ASSERT_TRUE(recording_output_start(*session, recording));
  const Steady::time_point began = Steady::now();

  // Each window is saved the moment the recording clock reaches its end,
  // as the tick saves it: 5 s with a 2 s post-roll, the probe's case, then
  // windows ending on and off the keyframes.
  struct Window {
    double start, end;
  } windows[] = {{1.0, 6.0}, {4.5, 7.25}, {6.0, 8.0}};
  std::vector<std::int64_t> saved;
  for (const Window& w : windows) {
    std::this_thread::sleep_until(began + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(w.end)));
    HighlightWindow window;
    window.events = {{"kill", w.end - 2}};
    window.anchor = w.end - 2;
    window.pre = window.anchor - w.start;
    window.end = w.end;
    const ClipSaveOutcome outcome = highlight_clip_save(app, recording, window, "1", 7, {}, {}, system_clock(),
                                                        RecordingGrowth::Growing);
    ASSERT_EQ(outcome.kind, ClipSaveOutcome::Kind::Stored) << outcome.error;
    saved.push_back(outcome.clip_id);
  }
  ASSERT_TRUE(session->context->output_stop(session->recording->output));
  session->recording.reset();
  diag::vitals_set_recording(false);

  // The recording's own pictures tie the clock the window shows to the
  // recording's time.
  const std::vector<std::string> whole = pictures_of(recording);
  ASSERT_GT(whole.size(), 240u);
  const double offset = clock_of(whole[60]) - 60 * kFrame;
  for (std::size_t i = 30; i < whole.size(); i += 30)
    ASSERT_NEAR(clock_of(whole[i]) - i * kFrame, offset, 2 * kFrame) << "the clock is not legible in picture " << i;

  for (std::size_t n = 0; n < saved.size(); ++n) {
    SCOPED_TRACE(n);
    const ClipRecord clip = clip_rows_query(*clips, kClipById, {saved[n]}).value().at(0);
    const double length = windows[n].end - windows[n].start;
    EXPECT_NEAR(clip.duration_s.value(), length, kFrame);
    const std::vector<std::string> pictures = pictures_of(clip.file_path);
    ASSERT_FALSE(pictures.empty());
    EXPECT_NEAR(pictures.size() * kFrame, length, kFrame + 1e-6);
    EXPECT_NEAR(clock_of(pictures.front()) - offset, windows[n].start, kFrame + 0.011);
    EXPECT_NEAR(clock_of(pictures.back()) - offset, windows[n].end - kFrame, kFrame + 0.011);
  }
}

}  // namespace
}  // namespace qm::capture
