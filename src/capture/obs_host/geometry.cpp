/*
 * Works out canvas size, output size and frame rate from the monitor and the video settings, with
 * integers and no calls to the library. video_geometry fixes the canvas first, because the output
 * height is capped by it and the width is scaled from it; the width limit and the rounding to even
 * sizes come last. The log lines are then derived by comparing the result with the monitor.
 */
#include "capture/obs_host/geometry.h"

#include <algorithm>

#include <fmt/format.h>

namespace qm::capture {
namespace {

std::uint32_t target_height(const VideoConfig& config) {
  switch (config.resolution) {
    case VideoResolution::P1440: return 1440;
    case VideoResolution::P1080: return 1080;
    case VideoResolution::P720: return 720;
    case VideoResolution::P480: return 480;
    case VideoResolution::Custom: return custom_target_height(config.custom_height);
    case VideoResolution::Native: break;
  }
  return 0;
}

}  // namespace

std::uint32_t even_at_least_two(std::uint64_t value) {
  value &= ~std::uint64_t{1};
  // 0 and 3 give 2, 1081 gives 1080. The upper cap is the largest even 32-bit value, so the cast
  // loses nothing.
  return value < 3 ? 2 : static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFF'FFFEu));
}

std::uint32_t fps_clamp(std::uint32_t fps) { return std::clamp<std::uint32_t>(fps, 15, 240); }

std::uint32_t custom_target_height(std::optional<std::uint32_t> custom_height) {
  if (custom_height && *custom_height >= 240 && *custom_height <= 4320) return *custom_height;
  return 1080;
}

void output_width_limit(std::uint32_t& width, std::uint32_t& height) {
  if (width > kMaxOutputWidth) {
    // Multiplied in 64 bits before dividing, since the product can pass 32 bits. 5120x1440 becomes
    // 4096x1152.
    std::uint64_t scaled = std::uint64_t{height} * kMaxOutputWidth / width;
    height = scaled < 3 ? 2 : static_cast<std::uint32_t>(scaled);
    width = kMaxOutputWidth;
  }
  width = even_at_least_two(width);
  height = even_at_least_two(height);
}

VideoGeometry video_geometry(MonitorSize monitor, const VideoConfig& config) {
  const std::uint64_t w = monitor.width, h = monitor.height;
  VideoGeometry g;
  if (w == 0 || h == 0) {
    g.canvas_width = kFallbackMonitorWidth;
    g.canvas_height = kFallbackMonitorHeight;
  } else if (config.wide_mode == WideMode::Crop && w * 9 > h * 16) {
    // 3440x1440: 30960 > 23040, so the sides are cut and the canvas is 2560x1440.
    g.canvas_width = even_at_least_two(h * 16 / 9);
    g.canvas_height = even_at_least_two(h);
  } else if (config.wide_mode == WideMode::Crop && w * 9 < h * 16) {
    g.canvas_width = even_at_least_two(w);
    // 1920x1200: 17280 < 19200, so the height is cut to 1080.
    g.canvas_height = even_at_least_two(w * 9 / 16);
  } else {
    g.canvas_width = even_at_least_two(w);
    g.canvas_height = even_at_least_two(h);
  }
  std::uint32_t width, height;
  if (config.resolution == VideoResolution::Native) {
    width = g.canvas_width;
    height = g.canvas_height;
  } else {
    height = std::min(target_height(config), g.canvas_height);
    // The canvas height is at least 2 here, so the division is defined. 2560x1440 at 1080 gives
    // 1920.
    width = static_cast<std::uint32_t>(std::uint64_t{g.canvas_width} * height / g.canvas_height);
  }
  output_width_limit(width, height);
  g.output_width = width;
  g.output_height = height;
  g.fps = fps_clamp(config.fps);
  return g;
}

std::vector<std::string> video_geometry_log_lines(MonitorSize monitor, const VideoGeometry& g) {
  std::vector<std::string> lines;
  if (g.canvas_width != monitor.width || g.canvas_height != monitor.height)
    lines.push_back(fmt::format("capture: cropping {}x{} to 16:9 canvas {}x{}", monitor.width, monitor.height,
                                g.canvas_width, g.canvas_height));
  // A 5120x1440 canvas put out at 1080 is 3840 wide: not clamped, so no line.
  if (g.canvas_width > kMaxOutputWidth && g.output_width >= kMaxOutputWidth)
    lines.push_back(fmt::format(
        "capture: output width clamped to {} (canvas {}x{}) so the hardware H.264 encoder accepts the frame; aspect "
        "preserved -> {}x{}",
        kMaxOutputWidth, g.canvas_width, g.canvas_height, g.output_width, g.output_height));
  return lines;
}

}  // namespace qm::capture
