// obs_boot over the recording fake, with the display stood in for.
#include <gtest/gtest.h>

#include "capture/obs_host/log_bridge.h"
#include "capture/obs_host/obs_boot.h"
#include "fixtures/obs_fake/obs_fake.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;

// Builds the dependencies of a boot around the fake. They hold a plain pointer to it, so the fake
// must outlive the booted context; the tests declare it first for that reason. The DRM folder does
// not exist, so a boot here picks adapter 0 and logs one warning about it.
ObsBootDeps deps_for(FakeObsLibrary& fake, MonitorSize monitor, bool display = true) {
  ObsBootDeps deps;
  deps.library = &fake;
  deps.display = [monitor, display] {
    // A failed display has no connection but still gives a size and a reason, so the canvas can be
    // worked out and logged before the start is refused. The monitor argument is ignored in this
    // branch.
    if (!display) return ObsDisplay{nullptr, {1920, 1080}, "cannot open the X display \":99\""};
    // Any non-null pointer will do as the connection, since the fake does not talk to an X server.
    return ObsDisplay{std::make_shared<int>(0), monitor, {}};
  };
  deps.drm_root = "/nonexistent/qm/drm";
  return deps;
}

// Cropping keeps the height and narrows the width to 16:9: 1080 * 16 / 9 = 1920 of the 2560
// columns. The requested 500 frames a second are held to 240, both in the boot's result and in
// what the library was given.
TEST(ObsBoot, GeometryFromTheMonitorAndAudioRaisedTo48k) {
  testing::LogCapture logs;
  FakeObsLibrary fake;
  VideoConfig config;
  config.wide_mode = WideMode::Crop;
  config.fps = 500;
  auto boot = obs_boot(config, deps_for(fake, {2560, 1080}));
  ASSERT_TRUE(boot) << boot.error();
  EXPECT_EQ(boot->canvas_width, 1920u);
  EXPECT_EQ(boot->canvas_height, 1080u);
  EXPECT_EQ(boot->output_width, 1920u);
  EXPECT_EQ(boot->output_height, 1080u);
  EXPECT_EQ(boot->fps, 240u);
  ObsVideoSettings video = fake.video();
  EXPECT_EQ(video.graphics_module, "libobs-opengl.so.1");
  EXPECT_EQ(video.base_width, 1920u);
  EXPECT_EQ(video.fps_num, 240u);
  EXPECT_EQ(video.fps_den, 1u);
  EXPECT_EQ(video.scale_filter, ObsScaleFilter::Lanczos);
  // These are the settings of the second audio reset; the start itself resets to 44.1 kHz first.
  EXPECT_EQ(fake.audio(), (ObsAudioSettings{48'000, 0, false}));
  EXPECT_EQ(logs.matching(Level::Info, "cropping"),
            std::vector<std::string>{"capture: cropping 2560x1080 to 16:9 canvas 1920x1080"});
  EXPECT_EQ(logs.matching(Level::Warn, "DRM adapter list unavailable").size(), 1u);
  EXPECT_TRUE(fake.running());
  // The boot result owns the context, so dropping it shuts the library down.
  boot->context.reset();
  EXPECT_FALSE(fake.running());
}

TEST(ObsBoot, AFailedAudioRaiseKeeps44kAndWarnsOnce) {
  testing::LogCapture logs;
  FakeObsLibrary fake;
  // One failure after one success: the 44.1 kHz reset of the start passes and the raise to 48 kHz
  // fails. Without the skip the start itself would fail and the test would not reach the raise.
  fake.fail("reset_audio", 1, /*skip=*/1);  // the start's own reset goes through
  auto boot = obs_boot(VideoConfig{}, deps_for(fake, {1920, 1080}));
  ASSERT_TRUE(boot) << boot.error();
  EXPECT_EQ(fake.audio().samples_per_sec, 44'100u);
  EXPECT_EQ(logs.matching(Level::Warn, "obs_reset_audio2"),
            std::vector<std::string>{"capture: obs_reset_audio2(48kHz) failed; audio stays at 44.1 kHz"});
}

// The canvas is sized first and the start refused afterwards, which is why the sizing warning
// appears although the boot fails. The library's startup is not reached, so there is nothing to
// shut down.
TEST(ObsBoot, WithoutADisplayTheStartFailsAndNoLibraryRuns) {
  testing::LogCapture logs;
  FakeObsLibrary fake;
  auto boot = obs_boot(VideoConfig{}, deps_for(fake, {}, /*display=*/false));
  ASSERT_FALSE(boot);
  EXPECT_EQ(boot.error(), "OBS Error: Unexpected error: Failed to initialize OBS runtime: NoDisplay");
  EXPECT_FALSE(fake.called("startup"));
  EXPECT_EQ(logs.matching(Level::Warn, "X display"),
            std::vector<std::string>{"capture: cannot open the X display \":99\"; sizing the canvas for 1920x1080"});
  // The fallback monitor is 16:9 already: no cropping line.
  EXPECT_TRUE(logs.matching(Level::Info, "cropping").empty());
}

// The first result must stay in scope, since its context is what blocks the second boot. One
// startup in total shows that the second was turned away before it touched the running library.
TEST(ObsBoot, ASecondBootFailsWhileTheFirstLives) {
  FakeObsLibrary fake;
  auto first = obs_boot(VideoConfig{}, deps_for(fake, {1920, 1080}));
  ASSERT_TRUE(first);
  auto second = obs_boot(VideoConfig{}, deps_for(fake, {1920, 1080}));
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("already uses the capture library"), std::string::npos);
  EXPECT_TRUE(fake.running());
  EXPECT_EQ(fake.startups(), 1);
}

}  // namespace
}  // namespace qm::capture
