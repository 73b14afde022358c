// The session build over the recording fake: encoder choice and caps, the
// scene with the game capture and the watermark, and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "capture/session/game_capture.h"
#include "capture/session/render_pipeline.h"
#include "capture/session/watermark_png.h"
#include "fixtures/log_capture.h"
#include "session_fixture.h"

namespace qm::capture {
namespace {

using log::Level;
using testing::FakeSessionWorld;

// The check for the game comes before the library is started, so this failure leaves nothing to
// shut down.
TEST(SessionBuild, NoGameIsAnErrorAndStartsNoLibrary) {
  FakeSessionWorld world;
  world.game_pid = 0;
  auto session = world.build();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "Deadlock is not running — launch the game, then Start capture.");
  EXPECT_EQ(world.fake.startups(), 0);
}

// The cap lowers only the output size: 1920x1080 becomes 1280x720, while the base stays 1920 wide
// because the renderer here is not a software one. The 6000 kbps belong to the capped frame.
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

// Size and frame rate are capped separately. 720p at 30 is exactly at the limit and logs nothing;
// 852x480 at 60 keeps its size, which is below the limit, and only drops to 30.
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
    // The text is matched as part of a recorded call, hence the open parenthesis. It can only
    // appear in the 480p row, where it shows that the lowered rate reached the library and not
    // just the log.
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
  // The skipped call is the reset that starts the picture; the one that fails is the second, which
  // would apply the cap.
  world.fake.fail("reset_video", 1, /*skip=*/1);
  auto session = world.build();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(logs.matching(Level::Warn, "obs_reset_video"),
            std::vector<std::string>{"capture: obs_reset_video(1280x720 @30) failed with -1"});
  // The bitrate follows the frame that is really in use. Had the cap been applied, it would have
  // been the 6000 kbps of 720p at 30.
  EXPECT_EQ(session->bitrate_kbps, 8000u);  // 1920 wide at 60 fps, software ceiling
}

// With a hardware encoder the canvas keeps the monitor's 2560x1440 and the output the requested
// 1920x1080, so no cap is logged or applied. Item positions are therefore in monitor pixels.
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
  EXPECT_FALSE(world.fake.called("video_output_warm"));  // hardware renders its first frames in time

  auto mark = world.fake.object(world.fake.find("item", "Quillmarsh Watermark"));
  ASSERT_TRUE(mark);
  // The watermark is placed by shares of the canvas: 0.051 x 2560 = 130.56 across and 0.017 x 1440
  // = 24.48 down. Its scale makes a 160 pixel wide image cover 0.088 of the width: 225.28 / 160 =
  // 1.408.
  EXPECT_NEAR(mark->transform.pos_x, 130.56f, 1e-3);
  EXPECT_NEAR(mark->transform.pos_y, 24.48f, 1e-3);
  EXPECT_NEAR(mark->transform.scale_x, 1.408f, 1e-4);
  EXPECT_EQ(mark->transform.bounds, ObsBounds::None);
  auto game = world.fake.object(world.fake.find("item", "Deadlock Game Capture"));
  ASSERT_TRUE(game);
  EXPECT_EQ(game->transform, game_capture_transform(WideMode::Crop, {2560, 1440}));
  // Half of the 2560 wide canvas. Crop mode fills the bounds and lets the overhang fall outside,
  // where Scale mode fits the whole picture inside them.
  EXPECT_EQ(game->transform.pos_x, 1280.0f);
  EXPECT_EQ(game->transform.bounds, ObsBounds::ScaleOuter);
  EXPECT_EQ(world.fake.output_channel(0), session->scene.raw());
}

// A software renderer composes the scene at the output size: one scale (the
// capture item's, as it is drawn), and the items placed on that smaller
// canvas look as they would on the monitor's.
TEST(SessionBuild, SoftwareRenderingComposesAtTheOutputSize) {
  struct Case {
    std::vector<std::string> hardware;
    VideoResolution resolution;
    WideMode mode;
    std::uint32_t width, height;
    std::size_t capped;  // cap WARNs
  };
  // The first row asks for 1080p and is capped, the second asks for 720p and needs no cap, and the
  // third has a hardware encoder and keeps 1080p. In each row the base must equal the output.
  const Case cases[] = {
      {{}, VideoResolution::P1080, WideMode::Scale, 1280, 720, 1},
      {{}, VideoResolution::P720, WideMode::Scale, 1280, 720, 0},
      {{"ffmpeg_nvenc"}, VideoResolution::P1080, WideMode::Crop, 1920, 1080, 0},
  };
  for (const Case& c : cases) {
    qm::testing::LogCapture logs;
    FakeSessionWorld world;
    world.software_rendering = true;
    // Without this the x264 rows would send their picture to the feed, and there would be no game
    // item, watermark or warm-up to check.
    world.direct_capture = false;
    world.hardware(c.hardware);
    world.monitor = {2560, 1440};
    world.video.resolution = c.resolution;
    world.video.wide_mode = c.mode;
    auto session = world.build();
    ASSERT_TRUE(session) << session.error();
    const ObsVideoSettings video = world.fake.video();
    EXPECT_EQ(video.base_width, c.width);
    EXPECT_EQ(video.base_height, c.height);
    EXPECT_EQ(video.output_width, c.width);
    EXPECT_EQ(video.output_height, c.height);
    EXPECT_TRUE(video.gpu_conversion);
    EXPECT_EQ(logs.matching(Level::Warn, "capped").size(), c.capped);
    EXPECT_EQ(logs.matching(Level::Info, "software rendering"),
              std::vector<std::string>{fmt::format("capture: software rendering — the scene is composed at the "
                                                   "output size {}x{} (not 2560x1440), so the picture is scaled once",
                                                   c.width, c.height)});

    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    auto mark = world.fake.object(world.fake.find("item", "Quillmarsh Watermark"));
    ASSERT_TRUE(mark);
    // The same shares as on a full canvas, now of the smaller one. At 1280x720 that is 65.28
    // across, 12.24 down and a scale of 0.704, half the 1.408 of a 2560 wide canvas, so the mark
    // covers the same part of the picture.
    EXPECT_NEAR(mark->transform.pos_x, 0.051f * w, 1e-3);
    EXPECT_NEAR(mark->transform.pos_y, 0.017f * h, 1e-3);
    EXPECT_NEAR(mark->transform.scale_x, 0.088f * w / 160.0f, 1e-4);
    auto game = world.fake.object(world.fake.find("item", "Deadlock Game Capture"));
    ASSERT_TRUE(game);
    EXPECT_EQ(game->transform.bounds_x, w);
    EXPECT_EQ(game->transform.bounds_y, h);

    // The output ran its first, slow frames once, with the whole scene in
    // place, before the session was handed out.
    const std::vector<std::string> calls = world.fake.calls();
    // The recorded calls are in order, so the position of the warm-up splits them. No source may
    // be created and no item added from there to the end, or the warmed frames would have lacked
    // part of the scene.
    auto warm = std::ranges::find(calls, "video_output_warm(5)");
    ASSERT_NE(warm, calls.end());
    EXPECT_EQ(std::ranges::count(calls, "video_output_warm(5)"), 1);
    EXPECT_TRUE(std::none_of(warm, calls.end(), [](const std::string& call) {
      return call.starts_with("source_create") || call.starts_with("scene_add");
    }));
  }
}

TEST(SessionBuild, AFailedSoftwareRenderingResetKeepsTheStartedPicture) {
  qm::testing::LogCapture logs;
  FakeSessionWorld world;
  world.software_rendering = true;
  world.direct_capture = false;
  // 720p at 30 is within the software caps, so the second reset, the one made to fail, is the one
  // that would shrink the canvas to the output size.
  world.video.resolution = VideoResolution::P720;
  world.fake.fail("reset_video", 1, /*skip=*/1);
  auto session = world.build();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(world.fake.video().base_width, 1920u);
  EXPECT_TRUE(logs.matching(Level::Info, "software rendering").empty());
  auto game = world.fake.object(world.fake.find("item", "Deadlock Game Capture"));
  ASSERT_TRUE(game);
  // The item must be fitted to the canvas that is really there. Bounds of 1280 on a base still
  // 1920 wide would leave the game in a part of the picture.
  EXPECT_EQ(game->transform.bounds_x, 1920.0f);
}

// Where the renderer is software and the encoder x264, the picture goes past
// the renderer: the scene carries no picture, the frames go to a feed of the
// frame's size, and the library's own picture is drawn small and seldom. A
// hardware encoder keeps the renderer's road (its frames are the
// renderer's).
TEST(SessionBuild, SoftwareRenderingTakesThePicturePastTheRenderer) {
  auto window = [](std::uint32_t id, std::uint32_t pid) {
    return platform::DesktopWindow{id, pid, "Deadlock", "deadlock.exe", "Deadlock", "/x/deadlock.exe"};
  };
  struct Case {
    std::vector<platform::DesktopWindow> windows;
    std::vector<std::string> hardware;
    WideMode mode;
    bool direct;
  };
  // The first and third rows differ only in the encoder, which alone moves the picture back to the
  // renderer. The second has no window, so the capture falls back to the monitor's area.
  const Case cases[] = {
      {{window(9, 4242)}, {}, WideMode::Scale, true},
      {{}, {}, WideMode::Crop, true},
      {{window(9, 4242)}, {"ffmpeg_nvenc"}, WideMode::Scale, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direct ? "direct" : "renderer");
    FakeSessionWorld world;
    world.software_rendering = true;
    world.windows = c.windows;
    world.hardware(c.hardware);
    world.video.wide_mode = c.mode;
    // The monitor's x, y and number: it starts 1920 pixels to the right, so an area wrongly taken
    // from the desktop's origin would show up below.
    world.monitor_place = {1920, 0, 1};
    auto session = world.build();
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->direct != nullptr, c.direct);
    EXPECT_EQ(world.fake.find("source", "Deadlock Game Capture") != nullptr, !c.direct);
    EXPECT_EQ(world.fake.find("item", "Quillmarsh Watermark") != nullptr, !c.direct);
    // The warm-up belongs to the renderer's road alone; a session with a feed must not make that
    // call.
    EXPECT_EQ(world.fake.called("video_output_warm"), !c.direct);
    if (!c.direct) continue;
    EXPECT_TRUE(world.fake.called("video_feed_open(1280x720 @30/1)"));
    const ObsVideoSettings idle = world.fake.video();
    // The library is left with a 16 pixel wide picture at 1 fps, while the feed opened above
    // carries the real 1280x720 at 30.
    EXPECT_EQ(std::make_tuple(idle.base_width, idle.output_width, idle.fps_num), std::make_tuple(16u, 16u, 1u));
    const DirectCaptureSettings& settings = session->direct->settings();
    // The window is set only when one was found, but the monitor's area is filled in either way.
    EXPECT_EQ(settings.window, c.windows.empty() ? std::nullopt : std::optional<std::uint32_t>(9));
    EXPECT_EQ(std::make_tuple(settings.area.x, settings.area.y, settings.area.width, settings.area.height),
              std::make_tuple(1920, 0, 1920u, 1080u));
    EXPECT_EQ(settings.mode, c.mode);
    EXPECT_EQ(std::make_tuple(settings.width, settings.height, settings.fps), std::make_tuple(1280u, 720u, 30u));
    // The scene is still the output's source: its audio is mixed from it.
    EXPECT_EQ(world.fake.output_channel(0), session->scene.raw());
  }
}

// The kernel's graphics cards decide: one backed by a PCI device is
// hardware; none, or only virtual framebuffers, mean Mesa's software one.
TEST(SoftwareRendering, ExpectedWithoutAHardwareCard) {
  namespace fs = std::filesystem;
  FakeSessionWorld world;  // for its temporary folder
  const fs::path sys = world.data_dir / "sys";
  // Lays out what the kernel shows for a card: cardN/device links to the device's folder, and the
  // subsystem link in there leads to a folder named after the bus. That last name tells a PCI card
  // from a virtual one.
  auto card = [&](int n, const std::string& bus) {
    const fs::path device = sys / "devices" / (bus + std::to_string(n));
    fs::create_directories(device);
    fs::create_directories(sys / "bus" / bus);
    fs::create_directory_symlink(sys / "bus" / bus, device / "subsystem");
    fs::create_directories(sys / "class/drm" / ("card" + std::to_string(n)));
    fs::create_directory_symlink(device, sys / "class/drm" / ("card" + std::to_string(n)) / "device");
  };
  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
  // The variable is cleared first, so up to the last checks the answer comes from the folder
  // alone. A missing folder counts as no card, just like the empty one that follows.
  EXPECT_TRUE(software_rendering_expected(sys / "class/drm"));  // no folder at all
  fs::create_directories(sys / "class/drm");
  EXPECT_TRUE(software_rendering_expected(sys / "class/drm"));
  card(0, "platform");
  EXPECT_TRUE(software_rendering_expected(sys / "class/drm"));
  card(1, "pci");
  // One PCI card is enough, even beside the platform one added before it.
  EXPECT_FALSE(software_rendering_expected(sys / "class/drm"));
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // The variable wins over the PCI card that is still in the folder.
  EXPECT_TRUE(software_rendering_expected(sys / "class/drm"));
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  // The value counts, not just its presence: "0" leaves the decision to the cards. The variable
  // belongs to the whole process, so it is removed afterwards to keep it from reaching later
  // tests.
  EXPECT_FALSE(software_rendering_expected(sys / "class/drm"));
  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

// The game's window by its process, else by its program; without one, the
// primary monitor: the library's own captures where graphics hardware
// renders, ours (shared memory) where the renderer is software.
TEST(SessionBuild, GameCaptureTakesTheWindowElseThePrimaryMonitor) {
  auto window = [](std::uint32_t id, std::uint32_t pid, std::string path) {
    return platform::DesktopWindow{id, pid, "Deadlock", "deadlock.exe", "Deadlock", std::move(path)};
  };
  // In the first list window 7 comes earlier and has the right program, yet 9 must win because its
  // process is the game's. The second list has no such process, so the program decides, whatever
  // the case of its letters; the third has neither.
  const std::vector<platform::DesktopWindow> by_pid{window(7, 1, "/games/DEADLOCK.EXE"), window(9, 4242, "/x/deadlock.exe")};
  const std::vector<platform::DesktopWindow> by_program{window(5, 1, "/opt/chat"), window(7, 1, "/steam/Game/DeadLock.EXE")};
  const std::vector<platform::DesktopWindow> none{window(5, 1, "/opt/chat")};
  struct Case {
    std::vector<platform::DesktopWindow> windows;
    bool software;
    std::string type;
    std::vector<std::string> settings;  // the calls that set them
  };
  // Each source type names its target differently: the library's window capture takes one string
  // that begins with the window's id, its screen capture a monitor number, and ours either a
  // window id or the four numbers of an area.
  const Case cases[] = {
      {by_pid, false, "xcomposite_input", {"data_set_string(capture_window=9\r\nDeadlock\r\nDeadlock"}},
      {by_program, false, "xcomposite_input", {"data_set_string(capture_window=7\r\nDeadlock\r\nDeadlock"}},
      {none, false, "xshm_input", {"data_set_int(screen=1"}},
      {by_pid, true, "quillmarsh_x11_capture", {"data_set_int(window=9"}},
      {none, true, "quillmarsh_x11_capture",
       {"data_set_int(x=1920", "data_set_int(y=0", "data_set_int(width=1920", "data_set_int(height=1080"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FakeSessionWorld world;
    world.windows = c.windows;
    world.software_rendering = c.software;
    // Keeps a game capture source in the scene for the software rows too; otherwise they would use
    // the direct capture and the lookup below would find none.
    world.direct_capture = false;
    world.monitor_place = {1920, 0, 1};  // the second of two monitors side by side
    auto session = world.build();
    ASSERT_TRUE(session) << session.error();
    auto source = world.fake.object(world.fake.find("source", "Deadlock Game Capture"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type, c.type);
    for (const std::string& setting : c.settings) EXPECT_TRUE(world.fake.called(setting)) << setting;
    // Scale mode fits the item into the base size.
    auto item = world.fake.object(world.fake.find("item", "Deadlock Game Capture"));
    EXPECT_EQ(item->transform.bounds, ObsBounds::ScaleInner);
    // Under software rendering the canvas has already shrunk to the capped output, so the bounds
    // are 1280 wide; elsewhere the canvas stays as wide as the monitor.
    EXPECT_EQ(item->transform.bounds_x, c.software ? 1280.0f : 1920.0f);
  }
}

TEST(SessionBuild, CaptureTypeMissingOrUnavailableFails) {
  FakeSessionWorld world;
  // Only the image source is registered and no window is given, so the build asks for the screen
  // capture and cannot get it. A missing game capture ends the build, while a missing watermark
  // source does not.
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
  // The temporary stream closes at the end of the statement, so these bytes are on disk before the
  // build compares the file with the embedded image.
  std::ofstream(file, std::ios::binary) << "other bytes";
  // The session is a temporary too and is gone after this line, so the second build does not
  // overlap the first.
  ASSERT_TRUE(world.build());
  EXPECT_EQ(read(file), embedded);

  // A rewrite with identical bytes could not be seen in the content, so the file's time is set
  // back a day. If it is still old after the second build, the file was left alone.
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(file, old);
  auto second = world.build();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(std::filesystem::last_write_time(file), old);
  // The second session is kept in a variable so that its watermark source still exists for this
  // lookup.
  auto source = world.fake.object(world.fake.find("source", "Quillmarsh Watermark"));
  ASSERT_TRUE(source);
  EXPECT_EQ(world.fake.object(source->settings)->values.at("file"), file.string());
}

TEST(SessionBuild, MissingImagePluginOnlyWarns) {
  qm::testing::LogCapture logs;
  FakeSessionWorld world;
  // The screen capture stays registered, so only the overlay fails. The warning carries the
  // reason, and the build goes on without creating a watermark source.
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
  // Two sources already existed when the audio source failed, and the library must still be shut
  // down with the abandoned build.
  EXPECT_FALSE(world.fake.running());
}

}  // namespace
}  // namespace qm::capture
