#pragma once
// The capture's video geometry, as pure arithmetic: the canvas (the
// library's base size) follows the primary monitor, trimmed to 16:9 in
// "crop" mode; the output is scaled down to the chosen height, never above
// the canvas and never wider than 4096 pixels (the widest frame the
// hardware H.264 encoders take). Sizes are even, at least 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/store/video_config.h"

namespace qm::capture {

inline constexpr std::uint32_t kFallbackMonitorWidth = 1920;
inline constexpr std::uint32_t kFallbackMonitorHeight = 1080;
inline constexpr std::uint32_t kMaxOutputWidth = 4096;

struct MonitorSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct VideoGeometry {
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
  std::uint32_t fps = 0;
  bool operator==(const VideoGeometry&) const = default;
};

// Lowest bit cleared; a result below 3 becomes 2.
std::uint32_t even_at_least_two(std::uint64_t value);
// 0..15 give 15, above 240 gives 240.
std::uint32_t fps_clamp(std::uint32_t fps);
// `custom_height` when set and within 240..4320, else 1080.
std::uint32_t custom_target_height(std::optional<std::uint32_t> custom_height);

// Step 5 and 6 of the output size: a width above 4096 is brought to 4096,
// the height scaled with it; both made even.
void output_width_limit(std::uint32_t& width, std::uint32_t& height);

VideoGeometry video_geometry(MonitorSize monitor, const VideoConfig& config);

// The INFO lines that go with a geometry: the cropping line when the canvas
// differs from the monitor, the clamping line when a canvas wider than 4096
// was clamped.
std::vector<std::string> video_geometry_log_lines(MonitorSize monitor, const VideoGeometry& geometry);

}  // namespace qm::capture
