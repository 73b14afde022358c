// A real capture session and recording under the audio harness: Xvfb at
// 1920x1080 with openbox, PulseAudio with "nullsink" and the 660 Hz
// "testmic", and a copy of the tone client named "deadlock.exe" that plays
// 440 Hz, maps a window and maps a client.dll from a Steam library folder,
// so the game reader's process search finds it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "capture/obs_host/obs_context.h"
#include "capture/session/game_capture.h"
#include "capture/session/recording_output.h"
#include "capture/session/session_build.h"
#include "diag/vitals.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "media_check.h"
#include "source_tap.h"
#include "platform/desktop_windows.h"
#include "platform/data_dir.h"
#include "platform/x_display.h"
#include "side_by_side_monitors.h"
#include "support/scoped_env.h"
#include "tone_client/tone_client.h"
#include "support/environment.h"

namespace qm::capture {
namespace {
namespace fs = std::filesystem;
using log::Level;
using testing::audio_samples;
using testing::mp4_boxes;
using testing::probe_streams;
using testing::tone_share;

constexpr const char* kChildPathVar = "QM_SESSION_CHILD_RECORDING";

class SessionDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
    fs::path module = dir.path() / "steamapps" / "common" / "Deadlock" / "game" / "bin" / "client.dll";
    fs::create_directories(module.parent_path());
    std::ofstream(module, std::ios::binary) << std::string(8192, 'M');
    options.play = true;
    options.map_file = module;
  }

  void start_game(bool window) {
    if (window) options.windows = {{"Deadlock", "deadlock.exe"}};
    auto client = qm::testing::ToneClient::start("deadlock.exe", options);
    ASSERT_TRUE(client) << client.error();
    game = std::move(*client);
  }

  CaptureSessionDeps deps(AudioConfig audio = {}) {
    CaptureSessionDeps d;
    d.audio_config = [audio] { return audio; };
    d.data_dir = dir.path() / "data";
    return d;
  }

  // Records for `seconds` (after `ready` holds, when given) into `into` (a
  // file under "matches" when not given), then stops the output.
  fs::path record(CaptureSession& session, double seconds, const std::function<bool(const fs::path&)>& ready = {},
                  std::optional<fs::path> into = std::nullopt) {
    fs::path file = into.value_or(dir.path() / "matches" / "rec.mp4");
    auto started = recording_output_start(session, file);
    EXPECT_TRUE(started) << started.error();
    if (!started) return file;
    if (ready) EXPECT_TRUE(ready(file));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    auto stopped = session.context->output_stop(session.recording->output);
    EXPECT_TRUE(stopped) << stopped.error();
    session.recording.reset();
    diag::vitals_set_recording(false);
    return file;
  }

  qm::test::TempDir dir;
  qm::testing::ToneOptions options;
  std::unique_ptr<qm::testing::ToneClient> game;
};

TEST_F(SessionDesktop, DefaultsRecordTheGameWindowAt720p30WithItsTone) {
  qm::testing::LogCapture logs;
  options.animate = true;
  start_game(true);
  auto session = capture_session_build(deps());
  ASSERT_TRUE(session) << session.error();
  // The capture follows the game's window: under llvmpipe past the
  // renderer, through our own shared-memory grab of the window's composite
  // picture.
  auto windows = platform::desktop_windows();
  ASSERT_TRUE(windows) << windows.error();
  auto window = game_window_choose(*windows, game->pid());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->pid, game->pid());
  ASSERT_TRUE(session->direct);
  EXPECT_EQ(session->direct->settings().window, std::optional<std::uint32_t>(window->id));
  EXPECT_EQ(logs.matching(Level::Info, "X11 capture"),
            std::vector<std::string>{"capture: X11 capture of the game window through shared memory (composite), "
                                     "converted without the renderer"});
  EXPECT_EQ(logs.matching(Level::Warn, "capped").size(), 1u);
  EXPECT_EQ(session->audio_labels, std::vector<std::string>{"Game Audio"});

  fs::path file = record(*session, 2.0, [](const fs::path& f) { return testing::tone_arrives(f, 0, 440); });
  auto streams = probe_streams(file);
  ASSERT_TRUE(streams) << streams.error();
  ASSERT_EQ(streams->size(), 2u) << streams->dump();
  EXPECT_EQ((*streams)[0]["codec_name"], "h264");
  EXPECT_EQ((*streams)[0]["width"], 1280);
  EXPECT_EQ((*streams)[0]["height"], 720);
  EXPECT_EQ((*streams)[0]["r_frame_rate"], "30/1");
  EXPECT_EQ((*streams)[1]["codec_name"], "aac");
  auto game_audio = audio_samples(file, 0);
  ASSERT_TRUE(game_audio) << game_audio.error();
  EXPECT_GT(tone_share(*game_audio, 440), 0.5);

  // The window's picture is in the file: a dark window with a moving bar,
  // neither black nor still.
  auto frames = testing::frame_luma(file);
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_GT(frames->size(), 30u);
  std::size_t changed = 0;
  for (std::size_t i = frames->size() / 2; i < frames->size(); ++i) {
    EXPECT_GT((*frames)[i].mean, 30) << "frame " << i;
    if ((*frames)[i].change > 0.5) ++changed;
  }
  EXPECT_GE(changed, 5u);
  // Its picture comes from the window itself, with the window's size.
  const ObsSize size = session->direct->picture_size();
  EXPECT_EQ(size.width, 240u);
  EXPECT_EQ(size.height, 120u);

  auto boxes = mp4_boxes(file);
  ASSERT_GE(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "ftyp");
  EXPECT_EQ(boxes[1], "moov");
  for (std::size_t i = 2; i < boxes.size(); ++i) EXPECT_TRUE(boxes[i] == "moof" || boxes[i] == "mdat" || (boxes[i] == "mfra" && i + 1 == boxes.size())) << boxes[i];
}

TEST_F(SessionDesktop, WithTheMicTheTracksAreTheMixThenEachSource) {
  start_game(true);
  AudioConfig audio;
  audio.mic = true;
  auto session = capture_session_build(deps(audio));
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->audio_labels, (std::vector<std::string>{"Game Audio", "Microphone"}));
  fs::path file = record(*session, 2.0, [](const fs::path& f) { return testing::tone_arrives(f, 1, 440); });
  // MP4 keeps no track titles: the tracks are checked by their index.
  auto mix = audio_samples(file, 0), game_only = audio_samples(file, 1), mic_only = audio_samples(file, 2);
  ASSERT_TRUE(mix && game_only && mic_only);
  EXPECT_GT(tone_share(*mix, 440), 0.1);
  EXPECT_GT(tone_share(*mix, 660), 0.02);
  EXPECT_GT(tone_share(*game_only, 440), 0.5);
  EXPECT_LT(tone_share(*game_only, 660), 0.05);
  EXPECT_GT(tone_share(*mic_only, 660), 0.5);
  EXPECT_LT(tone_share(*mic_only, 440), 0.05);
}

qm::testing::ToneOptions chat_options() {
  qm::testing::ToneOptions o;
  o.play = true;
  o.frequency = 1000;
  o.windows = {{"Voice chat", "VoiceChat"}};
  return o;
}

// Each source carries its own sound alone, as the mixer takes it: the
// game's program, the extra program, the microphone.
TEST_F(SessionDesktop, EachSourceCarriesItsOwnSoundAlone) {
  start_game(true);
  auto chat = qm::testing::ToneClient::start("voicechat", chat_options());
  ASSERT_TRUE(chat) << chat.error();
  AudioConfig audio;
  audio.mic = true;
  audio.extras = {{"Voice", "voicechat"}};
  auto session = capture_session_build(deps(audio));
  ASSERT_TRUE(session) << session.error();
  ASSERT_EQ(session->audio_labels, (std::vector<std::string>{"Game Audio", "Microphone", "Voice"}));
  struct Expect {
    const char* source;
    double tone;
    std::vector<double> absent;
  };
  const std::vector<Expect> table = {
      {"Game Audio", 440, {1000, 660}}, {"Voice", 1000, {440, 660}}, {"Microphone", 660, {440, 1000}}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.source);
    auto source = session->context->source_by_name(row.source);
    ASSERT_TRUE(source && *source);
    testing::SourceTap tap(*session->context, **source);
    ASSERT_TRUE(tap.attached());
    ASSERT_TRUE(tap.tone_arrives(row.tone));
    auto heard = tap.last_second();
    for (double other : row.absent) EXPECT_LT(tone_share(heard, other), 0.05) << other << " Hz";
  }
  // The extra program's own track carries it alone too.
  fs::path file = record(*session, 1.0, [](const fs::path& f) { return testing::tone_arrives(f, 3, 1000); });
  auto voice = audio_samples(file, 3, 1.0);
  ASSERT_TRUE(voice);
  EXPECT_GT(tone_share(*voice, 1000), 0.5);
  EXPECT_LT(tone_share(*voice, 440), 0.05);
}

// A program that stops goes quiet; when it plays again it is heard again,
// and the recording still stops (the new program starts while the mux
// helper's pipe is open, and must not hold it).
TEST_F(SessionDesktop, ProgramSourceFollowsItsStreams) {
  start_game(true);
  auto chat = qm::testing::ToneClient::start("voicechat", chat_options());
  ASSERT_TRUE(chat) << chat.error();
  AudioConfig audio;
  audio.extras = {{"Voice", "voicechat"}};
  auto session = capture_session_build(deps(audio));
  ASSERT_TRUE(session) << session.error();
  auto source = session->context->source_by_name("Voice");
  ASSERT_TRUE(source && *source);
  testing::SourceTap tap(*session->context, **source);
  (void)record(*session, 0.0, [&](const fs::path&) {
    if (!tap.tone_arrives(1000)) return false;
    chat->reset();
    if (!tap.silence_arrives()) return false;
    chat = qm::testing::ToneClient::start("voicechat", chat_options());
    return chat && tap.tone_arrives(1000);
  });
}

TEST_F(SessionDesktop, DesktopModeCarriesEveryProgram) {
  start_game(true);
  auto chat = qm::testing::ToneClient::start("voicechat", chat_options());
  ASSERT_TRUE(chat) << chat.error();
  AudioConfig audio;
  audio.mode = AudioMode::Desktop;
  auto session = capture_session_build(deps(audio));
  ASSERT_TRUE(session) << session.error();
  ASSERT_EQ(session->audio.sources.size(), 1u);
  {
    testing::SourceTap tap(*session->context, session->audio.sources[0].source);
    ASSERT_TRUE(tap.attached());
    EXPECT_TRUE(tap.waits_for([](const std::vector<float>& heard) {
      return tone_share(heard, 440) > 0.1 && tone_share(heard, 1000) > 0.1;
    }));
  }
  fs::path file = record(*session, 1.0, [](const fs::path& f) {
    return qm::testing::eventually(
        [&] {
          auto samples = audio_samples(f, 0, 1.0);
          return samples && samples->size() >= 48000 && tone_share(*samples, 1000) > 0.1;
        },
        std::chrono::seconds(30));
  });
  auto desktop = audio_samples(file, 0, 1.0);
  ASSERT_TRUE(desktop);
  EXPECT_GT(tone_share(*desktop, 440), 0.1);
  EXPECT_GT(tone_share(*desktop, 1000), 0.1);
}

TEST_F(SessionDesktop, WithoutAWindowTheScreenIsCapturedForReal) {
  start_game(false);
  // A moving picture on the screen.
  auto pattern = platform::ChildProcess::spawn(
      {.argv = {"ffplay", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30", "-an", "-noborder",
                "-left", "0", "-top", "0"},
       .err = platform::Stdio::Null});
  ASSERT_TRUE(pattern) << pattern.error();
  ASSERT_TRUE(qm::testing::eventually([&] {
    auto windows = platform::desktop_windows();
    return windows && std::ranges::any_of(*windows, [&](const auto& w) { return w.pid == std::uint32_t(pattern->pid()); });
  }));
  auto session = capture_session_build(deps());
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE(session->direct);
  EXPECT_FALSE(session->direct->settings().window);
  fs::path file = record(*session, 3.0);
  pattern->kill();
  (void)pattern->wait();
  auto frames = testing::frame_luma(file);
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_GT(frames->size(), 20u);
  // Once the pattern is drawn (the window maps a moment before it paints),
  // no frame is black.
  for (std::size_t i = frames->size() / 2; i < frames->size(); ++i) EXPECT_GT((*frames)[i].mean, 40) << "frame " << i;
}

// Without a game window the primary monitor is captured, not the first: its
// area through our own capture here, and by its number where the library's
// screen capture is used, which counts the monitors the same way.
TEST_F(SessionDesktop, WithoutAWindowThePrimaryMonitorIsCaptured) {
  testing::SideBySideMonitors monitors;
  ASSERT_TRUE(monitors.made());
  auto x = platform::XDisplay::open();
  ASSERT_TRUE(x) << x.error();
  const platform::MonitorMode mode = (*x)->primary_monitor();
  EXPECT_TRUE(mode.primary_output);
  EXPECT_EQ(std::make_tuple(mode.x, mode.y, mode.width, mode.height), std::make_tuple(960, 0, 960u, 1080u));

  start_game(false);
  auto session = capture_session_build(deps());
  ASSERT_TRUE(session) << session.error();
  ObsContext& context = *session->context;
  ASSERT_TRUE(session->direct);
  const platform::XArea area = session->direct->settings().area;
  EXPECT_EQ(std::make_tuple(area.x, area.y, area.width, area.height), std::make_tuple(960, 0, 960u, 1080u));

  // The library's screen capture finds the same monitor by that number.
  auto screen_settings = context.data_create();
  ASSERT_TRUE(screen_settings);
  ASSERT_TRUE(context.data_set_int(*screen_settings, "screen", mode.index));
  auto screen = context.source_create("xshm_input", "primary monitor", &*screen_settings, nullptr);
  ASSERT_TRUE(screen) << screen.error();
  auto size = context.source_size(*screen);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 960u);
  EXPECT_EQ(size->height, 1080u);
}

// Shell characters in the folder and the labels are only text: the file is
// written where it was asked, and nothing runs.
TEST_F(SessionDesktop, AFolderOfShellCharactersRecordsAndRunsNothing) {
  start_game(true);
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  auto session = capture_session_build(deps());
  ASSERT_TRUE(session) << session.error();
  session->audio_labels = {"Game $(touch pwned)", "Voice `touch pwned`"};
  const fs::path folder = dir.path() / "Clips \"$(touch pwned)\" `touch pwned` \\ $HOME";
  fs::path file = record(*session, 2.0, {}, folder / "rec.mp4");
  ASSERT_TRUE(fs::is_regular_file(file));
  auto streams = probe_streams(file);
  ASSERT_TRUE(streams) << streams.error();
  EXPECT_EQ(streams->size(), 4u);
  auto check = testing::run_tool({"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-f", "null", "-"});
  EXPECT_TRUE(check) << check.error();
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists(cwd / "pwned"));
  fs::current_path(cwd);
}

// The child of the next test: records into the path it is given until it
// is killed.
TEST_F(SessionDesktop, DISABLED_RecordUntilKilled) {
  const char* path = std::getenv(kChildPathVar);
  ASSERT_NE(path, nullptr);
  options.animate = true;
  start_game(true);
  auto session = capture_session_build(deps());
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE(recording_output_start(*session, path));
  for (;;) ::pause();  // until the parent kills it
}

TEST_F(SessionDesktop, AKilledRecorderLeavesAPlayableFile) {
  fs::path file = dir.path() / "killed.mp4";
  qm::test::ScopedEnv env(kChildPathVar, file.string());
  auto child = platform::ChildProcess::spawn(
      {.argv = {platform::executable_path().string(), "--gtest_also_run_disabled_tests",
                "--gtest_filter=SessionDesktop.DISABLED_RecordUntilKilled"},
       .out = platform::Stdio::Null});
  ASSERT_TRUE(child) << child.error();
  // Killed mid-recording, once a few fragments are on disk.
  const bool fragments = qm::testing::eventually(
      [&] {
        auto boxes = fs::exists(file) ? mp4_boxes(file) : std::vector<std::string>{};
        return std::count(boxes.begin(), boxes.end(), "moof") >= 3;
      },
      std::chrono::seconds(30)) &&
      testing::tone_arrives(file, 0, 440);
  ::kill(child->pid(), SIGKILL);
  (void)child->wait();
  ASSERT_TRUE(fragments);
  auto check = testing::run_tool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"});
  EXPECT_TRUE(check) << check.error();
  // What the killed recorder wrote keeps its picture and its sound: the
  // game's window and its 440 Hz.
  auto streams = probe_streams(file);
  ASSERT_TRUE(streams) << streams.error();
  ASSERT_EQ(streams->size(), 2u) << streams->dump();
  EXPECT_EQ((*streams)[0]["codec_name"], "h264");
  EXPECT_EQ((*streams)[0]["width"], 1280);
  EXPECT_EQ((*streams)[1]["codec_name"], "aac");
  auto sound = audio_samples(file, 0);
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_GT(tone_share(*sound, 440), 0.5);
  auto frames = testing::frame_luma(file);
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_GT(frames->size(), 30u);
  EXPECT_GT(frames->back().mean, 30);
}

}  // namespace
}  // namespace qm::capture
