// The session build over the recording fake: encoder choice and caps, the
// scene with the game capture and the watermark, and the failure paths.
#include <gtest/gtest.h>

#include <fstream>

#include "capture/session/game_capture.h"
#include "capture/session/watermark_png.h"
#include "fixtures/log_capture.h"
#include "session_fixture.h"

namespace qm::capture {
namespace {

using log::Level;
using testing::FakeSessionWorld;

TEST(SessionBuild, NoGameIsAnErrorAndStartsNoLibrary) {
  FakeSessionWorld world;
  world.game_pid = 0;
  auto session = world.build();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Deadlock is not running — launch the game, then Start capture.");
  EXPECT_EQ(world.fake.startups(), 0);
}

TEST(SessionBuild, SoftwareDefaultsCapTo720p30) {
  qm::testing::LogCapture logs;
  FakeSessionWorld world;
  auto session = world.build();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->encoder, "x264 (CPU)");
  EXPECT_FALSE(session->hardware_encoder);
  EXPECT_EQ(session->bitrate_kbps, 6000u);
  EXPECT_EQ(world.fake.video().output_width, 1280u);
  EXPECT_EQ(world.fake.video().output_height, 720u);
  EXPECT_EQ(world.fake.video().base_width, 1920u);
  EXPECT_EQ(logs.matching(Level::Warn, "capped"),
            std::vector<std::string>{
                "capture: software encoding — capped 1920x1080@30 to 1280x720@30 to protect game performance"});
  EXPECT_EQ(logs.matching(Level::Warn, "no hardware").size(), 1u);
  EXPECT_EQ(logs.matching(Level::Info, "available video encoders"),
            std::vector<std::string>{"capture: available video encoders = [OBS_X264]"});
}

TEST(SessionBuild, SoftwareCapsTable) {
  struct Case {
    VideoResolution resolution;
    std::uint32_t fps;
    std::vector<std::string> capped;  // the cap WARN, when one is logged
    std::uint32_t width, height, out_fps;
  };
  const Case cases[] = {
      {VideoResolution::P720, 30, {}, 1280, 720, 30},
      {VideoResolution::P480, 60, {"capture: software encoding — capped 852x480@60 to 852x480@30 to protect game performance"}, 852, 480, 30},
  };
  for (const Case& c : cases) {
    qm::testing::LogCapture logs;
    FakeSessionWorld world;
    world.video.resolution = c.resolution;
    world.video.fps = c.fps;
    auto session = world.build();
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(logs.matching(Level::Warn, "capped"), c.capped);
    EXPECT_EQ(world.fake.called("reset_video(libobs-opengl.so.1 1920x1080->852x480 30/1"), !c.capped.empty());
    EXPECT_EQ(world.fake.video().output_width, c.width);
    EXPECT_EQ(world.fake.video().fps_num, c.out_fps);
    EXPECT_EQ(logs.matching(Level::Warn, "no hardware").size(), 1u);
  }
}

TEST(SessionBuild, AFailedSoftwareResetKeepsTheFrame) {
  qm::testing::LogCapture logs;
  FakeSessionWorld world;
  world.video.fps = 60;
  world.fake.fail("reset_video", 1, /*skip=*/1);
  auto session = world.build();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(logs.matching(Level::Warn, "obs_reset_video"),
            std::vector<std::string>{"capture: obs_reset_video(1280x720 @30) failed with -1"});
  EXPECT_EQ(session->bitrate_kbps, 8000u);  // 1920 wide at 60 fps, software ceiling
}

TEST(SessionBuild, HardwareKeepsTheFrameAndPlacesTheWatermark) {
  qm::testing::LogCapture logs;
  FakeSessionWorld world;
  world.hardware({"ffmpeg_nvenc"});
  world.monitor = {2560, 1440};
  world.video.wide_mode = WideMode::Crop;
  auto session = world.build();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->encoder, "NVENC H.264");
  EXPECT_TRUE(session->hardware_encoder);
  EXPECT_EQ(session->bitrate_kbps, 10000u);
  EXPECT_EQ(logs.matching(Level::Info, "video encoder ="),
            std::vector<std::string>{"capture: video encoder = NVENC H.264, 1920x1080 @ 30fps, 10000 kbps"});
  EXPECT_FALSE(world.fake.called("reset_video(libobs-opengl.so.1 2560x1440->1280"));

  auto mark = world.fake.object(world.fake.find("item", "Quillmarsh Watermark"));
  ASSERT_TRUE(mark);
  EXPECT_NEAR(mark->transform.pos_x, 130.56f, 1e-3);
  EXPECT_NEAR(mark->transform.pos_y, 24.48f, 1e-3);
  EXPECT_NEAR(mark->transform.scale_x, 1.408f, 1e-4);
  EXPECT_EQ(mark->transform.bounds, ObsBounds::None);
  auto game = world.fake.object(world.fake.find("item", "Deadlock Game Capture"));
  ASSERT_TRUE(game);
  EXPECT_EQ(game->transform, game_capture_transform(WideMode::Crop, {2560, 1440}));
  EXPECT_EQ(game->transform.pos_x, 1280.0f);
  EXPECT_EQ(game->transform.bounds, ObsBounds::ScaleOuter);
  EXPECT_EQ(world.fake.output_channel(0), session->scene.raw());
}

TEST(SessionBuild, GameWindowByPidThenByProgramElseTheScreen) {
  auto window = [](std::uint32_t id, std::uint32_t pid, std::string path) {
    return platform::DesktopWindow{id, pid, "Deadlock", "deadlock.exe", "Deadlock", std::move(path)};
  };
  struct Case {
    std::vector<platform::DesktopWindow> windows;
    std::string type, setting;
  };
  const Case cases[] = {
      {{window(7, 1, "/games/DEADLOCK.EXE"), window(9, 4242, "/x/deadlock.exe")}, "xcomposite_input",
       "capture_window=9\r\nDeadlock\r\nDeadlock"},
      {{window(5, 1, "/opt/chat"), window(7, 1, "/steam/Game/DeadLock.EXE")}, "xcomposite_input",
       "capture_window=7\r\nDeadlock\r\nDeadlock"},
      {{window(5, 1, "/opt/chat")}, "xshm_input", "screen=0"},
  };
  for (const Case& c : cases) {
    FakeSessionWorld world;
    world.windows = c.windows;
    auto session = world.build();
    ASSERT_TRUE(session) << session.error();
    auto source = world.fake.object(world.fake.find("source", "Deadlock Game Capture"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type, c.type);
    EXPECT_TRUE(world.fake.called("data_set_" + std::string(c.type == "xshm_input" ? "int(" : "string(") + c.setting));
    // Scale mode fits the item into the base size.
    auto item = world.fake.object(world.fake.find("item", "Deadlock Game Capture"));
    EXPECT_EQ(item->transform.bounds, ObsBounds::ScaleInner);
    EXPECT_EQ(item->transform.bounds_x, 1920.0f);
  }
}

TEST(SessionBuild, CaptureTypeMissingOrUnavailableFails) {
  FakeSessionWorld world;
  world.fake.set_source_types({{"image_source", "Image"}});
  auto session = world.build();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(),
            "OBS Error: The function returned a null pointer, often indicating an error with creating the object of "
            "the requested pointer. Details: Some(\"xshm_input not registered — linux-capture.so missing from "
            "obs-plugins/64bit (AV quarantine or unstaged dist-resources?)\")");
  EXPECT_FALSE(world.fake.running());  // the library shut down with the failed build
}

TEST(SessionBuild, WatermarkIsKeptOrRewritten) {
  const std::string embedded(reinterpret_cast<const char*>(kWatermarkPng.data()), kWatermarkPng.size());
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  FakeSessionWorld world;
  auto file = world.data_dir / "capture" / "watermark.png";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "other bytes";
  ASSERT_TRUE(world.build());
  EXPECT_EQ(read(file), embedded);

  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(file, old);
  auto second = world.build();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(std::filesystem::last_write_time(file), old);
  auto source = world.fake.object(world.fake.find("source", "Quillmarsh Watermark"));
  ASSERT_TRUE(source);
  EXPECT_EQ(world.fake.object(source->settings)->values.at("file"), file.string());
}

TEST(SessionBuild, MissingImagePluginOnlyWarns) {
  qm::testing::LogCapture logs;
  FakeSessionWorld world;
  world.fake.set_source_types({{"xshm_input", "Screen Capture (XSHM)"}});
  auto session = world.build();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(logs.matching(Level::Warn, "watermark"),
            std::vector<std::string>{"capture: watermark overlay failed (image_source not registered — image-source.so "
                                     "missing from obs-plugins/64bit (pruned or unstaged?)); recording without it"});
  EXPECT_EQ(world.fake.find("source", "Quillmarsh Watermark"), nullptr);
}

TEST(SessionBuild, AudioFailureFailsTheBuild) {
  FakeSessionWorld world;
  world.audio.mode = AudioMode::Desktop;
  world.fake.fail("source_create", 1, /*skip=*/2);  // the game capture and watermark go through
  auto session = world.build();
  ASSERT_FALSE(session);
  EXPECT_NE(session.error().find("obs_source_create pulse_output_capture Desktop Audio"), std::string::npos);
  EXPECT_FALSE(world.fake.running());
}

}  // namespace
}  // namespace qm::capture
