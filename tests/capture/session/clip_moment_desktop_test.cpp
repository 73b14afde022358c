// Clips cut out of a real recording as automatic capture cuts them: the
// moment a window closes, while the recorder still writes. The game's window
// shows the time (the tone client's clock: hundredths of a second as
// sixteen cells), so each clip's first and last pictures tell which moments
// it holds, and its length must be its window's within one frame.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <sstream>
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
#include "tone_client/tone_client.h"

namespace qm::capture {
namespace {
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 30;
// How far the picture a frame shows may stray from its time: the library
// takes the window's picture at its own render tick, and under load a tick
// comes late or shows the picture of the one before.
constexpr double kCaptureJitter = 0.3;
// The pictures are read back this small: a cell is still 30 pixels wide.
constexpr int kReadWidth = 256, kReadHeight = 144;

// Every picture of a file, one gray byte a pixel at the reading size.
std::vector<std::string> pictures_of(const fs::path& file) {
  auto raw = testing::run_tool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-vsync", "passthrough", "-vf",
                                fmt::format("scale={}:{}", kReadWidth, kReadHeight), "-f", "rawvideo", "-pix_fmt",
                                "gray", "-"});
  EXPECT_TRUE(raw) << raw.error();
  std::vector<std::string> frames;
  const std::size_t size = static_cast<std::size_t>(kReadWidth) * kReadHeight;
  for (std::size_t at = 0; raw && at + size <= raw->size(); at += size) frames.push_back(raw->substr(at, size));
  return frames;
}

// When each picture of a file is shown, in seconds.
std::vector<double> shown_at(const fs::path& file) {
  auto text = testing::run_tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                 "-of", "csv=p=0", file.string()});
  EXPECT_TRUE(text) << text.error();
  std::vector<double> times;
  std::istringstream lines(text ? *text : "");
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stod(line));
  return times;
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
    saving.clips = clip_index_of(manager);
  }

  qm::test::TempDir dir;
  qm::test::ScopedEnv data{"LOCALAPPDATA", (dir.path() / "local").string()};
  std::unique_ptr<qm::testing::ToneClient> game;
  std::shared_ptr<ClipStore> clips;
  ClipSaving saving;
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
    const ClipSaveOutcome outcome = highlight_clip_save(saving, recording, window, "1", 7, {}, {}, system_clock(),
                                                        RecordingGrowth::Growing);
    ASSERT_EQ(outcome.kind, ClipSaveOutcome::Kind::Stored) << outcome.error;
    saved.push_back(outcome.clip_id);
  }
  ASSERT_TRUE(session->context->output_stop(session->recording->output));
  session->recording.reset();
  diag::vitals_set_recording(false);

  // The recording's pictures with their times: the clock each shows is
  // legible (it keeps to the recording's time, give or take the library's
  // capture under load).
  const std::vector<std::string> whole = pictures_of(recording);
  const std::vector<double> times = shown_at(recording);
  ASSERT_GT(whole.size(), 240u);
  ASSERT_EQ(whole.size(), times.size());
  std::vector<double> offsets;
  for (std::size_t i = 0; i < whole.size(); ++i) offsets.push_back(clock_of(whole[i]) - times[i]);
  std::vector<double> sorted = offsets;
  std::ranges::sort(sorted);
  const double offset = sorted[sorted.size() / 2];
  // (The first pictures come before the library's first look at the window.)
  for (std::size_t i = 30; i < whole.size(); i += 15)
    ASSERT_NEAR(offsets[i], offset, kCaptureJitter) << "the clock is not legible in picture " << i;
  // The clock the recording shows at a time on its own timeline.
  auto clock_at = [&](double t) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < times.size(); ++i)
      if (std::abs(times[i] - t) < std::abs(times[best] - t)) best = i;
    EXPECT_LT(std::abs(times[best] - t), kFrame / 2 + 1e-3) << "no picture at " << t;
    return clock_of(whole[best]);
  };

  // A clip's times count from the start of the recording's earliest stream.
  auto start_text = testing::run_tool({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of",
                                       "csv=p=0", recording.string()});
  ASSERT_TRUE(start_text) << start_text.error();
  const double first_shown = std::stod(*start_text);
  for (std::size_t n = 0; n < saved.size(); ++n) {
    SCOPED_TRACE(n);
    const ClipRecord clip = clip_rows_query(*clips, kClipById, {saved[n]}).value().at(0);
    const double length = windows[n].end - windows[n].start;
    EXPECT_NEAR(clip.duration_s.value(), length, kFrame);
    const std::vector<std::string> pictures = pictures_of(clip.file_path);
    ASSERT_FALSE(pictures.empty());
    // A window that ends between two frames holds the one it ends in.
    EXPECT_NEAR(pictures.size() * kFrame, length, 1.5 * kFrame + 1e-6);
    // Its first picture is the recording's at its start, its last the
    // recording's a frame before its end, by the clock they show (within
    // the frames a timeline's first picture may lie apart from its start).
    EXPECT_NEAR(clock_of(pictures.front()), clock_at(first_shown + windows[n].start), 3 * kFrame);
    EXPECT_NEAR(clock_of(pictures.back()), clock_at(first_shown + windows[n].end - kFrame), 3 * kFrame);
    EXPECT_NEAR(clock_of(pictures.back()) - clock_of(pictures.front()), length - kFrame, kCaptureJitter);
  }
}

}  // namespace
}  // namespace qm::capture
