/*
 * Checks the arithmetic that turns a monitor size and a video configuration into a canvas, an
 * output size and a frame rate. The canvas comes first, either the whole monitor or a 16:9 cut of
 * it, trimmed to even sides. The output then takes its height from the chosen resolution and its
 * width from the canvas aspect, and is limited to a width of 4096. The log lines are derived from
 * the monitor and the finished geometry, so they are tested on the result of the same calculation.
 */
#include <gtest/gtest.h>

#include "capture/obs_host/geometry.h"

namespace qm::capture {
namespace {

// Defaults describe scale mode at 30 fps with no custom height, so a table row spells out just
// what it varies.
VideoConfig config(VideoResolution resolution, WideMode mode = WideMode::Scale,
                   std::optional<std::uint32_t> custom = std::nullopt, std::uint32_t fps = 30) {
  VideoConfig c;
  c.resolution = resolution;
  c.wide_mode = mode;
  c.custom_height = custom;
  c.fps = fps;
  return c;
}

struct GeometryCase {
  MonitorSize monitor;
  VideoConfig config;
  std::uint32_t canvas_w, canvas_h, out_w, out_h;
};

TEST(VideoGeometry, TheTableOfExamples) {
  using R = VideoResolution;
  using M = WideMode;
  // Widths follow the canvas aspect and are cut down to even: 2560x1080 at 720 lines gives 2560 ×
  // 720 / 1080 = 1706.67, hence 1706, and 1280x720 at 480 lines gives 853.33, hence 852. Native
  // 5120x1440 exceeds the 4096 limit, so the height shrinks with it: 1440 × 4096 / 5120 = 1152.
  const GeometryCase cases[] = {
      {{2560, 1440}, config(R::P1080), 2560, 1440, 1920, 1080},
      {{3440, 1440}, config(R::P1080, M::Crop), 2560, 1440, 1920, 1080},
      {{3440, 1440}, config(R::P1440), 3440, 1440, 3440, 1440},
      {{1920, 1200}, config(R::P1080, M::Crop), 1920, 1080, 1920, 1080},
      {{1366, 768}, config(R::P1080), 1366, 768, 1366, 768},
      {{2560, 1080}, config(R::P720), 2560, 1080, 1706, 720},
      {{1280, 1024}, config(R::P480, M::Crop), 1280, 720, 852, 480},
      {{5120, 1440}, config(R::Native), 5120, 1440, 4096, 1152},
      {{7680, 4320}, config(R::Native), 7680, 4320, 4096, 2304},
      {{3840, 2160}, config(R::Custom, M::Scale, 1200), 3840, 2160, 2132, 1200},
      {{1365, 767}, config(R::Native), 1364, 766, 1364, 766},
      // Edge cases: 1440p never exceeds the canvas; a zero-sized monitor
      // gives the 1920x1080 canvas in either mode; 16:9 is kept by "crop".
      {{1920, 1080}, config(R::P1440), 1920, 1080, 1920, 1080},
      {{0, 1080}, config(R::P1080), 1920, 1080, 1920, 1080},
      {{2560, 0}, config(R::P720, M::Crop), 1920, 1080, 1280, 720},
      {{1920, 1080}, config(R::P1080, M::Crop), 1920, 1080, 1920, 1080},
      {{2560, 1080}, config(R::P1080, M::Crop), 1920, 1080, 1920, 1080},
      {{5120, 1440}, config(R::P1080), 5120, 1440, 3840, 1080},
  };
  for (const auto& c : cases) {
    VideoGeometry g = video_geometry(c.monitor, c.config);
    SCOPED_TRACE(testing::Message() << c.monitor.width << "x" << c.monitor.height);
    EXPECT_EQ(g.canvas_width, c.canvas_w);
    EXPECT_EQ(g.canvas_height, c.canvas_h);
    EXPECT_EQ(g.output_width, c.out_w);
    EXPECT_EQ(g.output_height, c.out_h);
  }
}

TEST(VideoGeometry, CustomHeightIsHonouredOnlyWithinItsRange) {
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> cases[] = {
      {240, 240}, {4320, 4320}, {239, 1080}, {4321, 1080}, {std::nullopt, 1080}};
  for (const auto& [custom, expected] : cases) {
    EXPECT_EQ(custom_target_height(custom), expected);
    // On an 8K canvas the height shows through unclamped by the canvas.
    auto g = video_geometry({7680, 4320}, config(VideoResolution::Custom, WideMode::Scale, custom));
    // A height of 4320 would need a width of 7680; cutting that to 4096 leaves 4096 × 9 / 16 =
    // 2304 lines, the largest height this canvas can give.
    EXPECT_EQ(g.output_height, expected <= 2304 ? expected : 2304) << (custom ? *custom : 0);
  }
}

TEST(VideoGeometry, FrameRateIsClamped) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 15}, {15, 15}, {16, 16}, {60, 60}, {240, 240},
                                                           {241, 240}, {1000, 240}};
  for (const auto& [fps, expected] : cases)
    EXPECT_EQ(video_geometry({1920, 1080}, config(VideoResolution::P1080, WideMode::Scale, {}, fps)).fps, expected);
}

TEST(VideoGeometry, LogLines) {
  auto lines = [](MonitorSize m, VideoConfig c) { return video_geometry_log_lines(m, video_geometry(m, c)); };
  using R = VideoResolution;
  EXPECT_EQ(lines({2560, 1080}, config(R::P1080, WideMode::Crop)),
            std::vector<std::string>{"capture: cropping 2560x1080 to 16:9 canvas 1920x1080"});
  EXPECT_TRUE(lines({1920, 1080}, config(R::P1080, WideMode::Crop)).empty());
  EXPECT_TRUE(lines({1920, 1080}, config(R::P1080)).empty());
  // An odd monitor size is trimmed to even in "scale" mode too.
  EXPECT_EQ(lines({1365, 767}, config(R::Native)),
            std::vector<std::string>{"capture: cropping 1365x767 to 16:9 canvas 1364x766"});
  EXPECT_EQ(lines({5120, 1440}, config(R::Native)),
            std::vector<std::string>{"capture: output width clamped to 4096 (canvas 5120x1440) so the hardware H.264 "
                                     "encoder accepts the frame; aspect preserved -> 4096x1152"});
  // Scaling to 1080 lines already brings the width to 5120 × 1080 / 1440 = 3840, below the limit,
  // so no clamp is reported.
  EXPECT_TRUE(lines({5120, 1440}, config(R::P1080)).empty());
}

TEST(VideoGeometry, EvenAndAtLeastTwo) {
  EXPECT_EQ(even_at_least_two(0), 2u);
  EXPECT_EQ(even_at_least_two(1), 2u);
  EXPECT_EQ(even_at_least_two(3), 2u);
  EXPECT_EQ(even_at_least_two(5), 4u);
  EXPECT_EQ(even_at_least_two(1707), 1706u);
  // A tall, very narrow canvas still gives a 2-line output.
  auto g = video_geometry({1, 9000}, config(VideoResolution::P480));
  // The width of 1 is raised to 2, and 2 × 480 / 9000 would round to 0 without the same floor on
  // the output.
  EXPECT_EQ(g.canvas_width, 2u);
  EXPECT_EQ(g.output_width, 2u);
  EXPECT_EQ(g.output_height, 480u);
}

}  // namespace
}  // namespace qm::capture
