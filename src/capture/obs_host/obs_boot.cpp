/*
 * Gathers what the capture library needs and starts it. obs_boot opens the display, derives the
 * canvas and output sizes from the primary monitor, picks an adapter and hands everything to
 * ObsContext::start. It returns the context together with the sizes it was started with, and only
 * that start can fail the boot.
 */
#include "capture/obs_host/obs_boot.h"

#include "capture/obs_host/log_bridge.h"
#include "platform/x_display.h"

namespace qm::capture {

ObsDisplay obs_display_open() {
  auto display = platform::XDisplay::open();
  if (!display) return {nullptr, {kFallbackMonitorWidth, kFallbackMonitorHeight}, display.error()};
  platform::MonitorMode mode = (*display)->primary_monitor();
  std::shared_ptr<platform::XDisplay> owner = *display;
  // The library gets the Xlib pointer; the connection closes with the last
  // owner, after the library has shut down.
  return {std::shared_ptr<void>(owner, owner->native()), {mode.width, mode.height}, {}, mode.x, mode.y, mode.index};
}

std::uint32_t obs_adapter_pick(const std::filesystem::path& drm_root) {
  platform::GpuAdapterPick pick = platform::gpu_adapter_pick(drm_root);
  if (pick.warning) log::warn(kObsHostTarget, "{}", *pick.warning);
  if (pick.info) log::info(kObsHostTarget, "{}", *pick.info);
  return pick.index;
}

ObsVideoSettings obs_video_settings(const VideoGeometry& g, std::uint32_t adapter) {
  ObsVideoSettings video;
  video.graphics_module = kObsGraphicsModule;
  video.fps_num = g.fps;
  // Frame rates are whole numbers here: 60 becomes 60/1.
  video.fps_den = 1;
  video.base_width = g.canvas_width;
  video.base_height = g.canvas_height;
  video.output_width = g.output_width;
  video.output_height = g.output_height;
  video.adapter = adapter;
  video.gpu_conversion = true;
  video.scale_filter = ObsScaleFilter::Lanczos;
  return video;
}

Result<CaptureBoot> obs_boot(const VideoConfig& config, const ObsBootDeps& deps) {
  ObsDisplay display = deps.display();
  // Not an early return: the geometry and adapter are still logged, and ObsContext::start then
  // refuses the null display with "NoDisplay".
  if (!display.native) log::warn(kObsHostTarget, "capture: {}; sizing the canvas for 1920x1080", display.error);
  VideoGeometry geometry = video_geometry(display.primary, config);
  for (const std::string& line : video_geometry_log_lines(display.primary, geometry)) log::info(kObsHostTarget, "{}", line);
  std::uint32_t adapter = obs_adapter_pick(deps.drm_root);

  ObsStartup startup;
  // Shares ownership, so the connection stays open after the local display goes out of scope.
  startup.display = display.native;
  startup.video = obs_video_settings(geometry, adapter);
  startup.audio = ObsAudioSettings{.samples_per_sec = 44'100};
  startup.clock = deps.clock;
  std::shared_ptr<ObsContext> context = TRY(ObsContext::start(*deps.library, std::move(startup)));

  // Only possible once the context runs, as it goes through it. The outer check covers a call that
  // did not go through, the inner one a refusal by the library; both leave the boot successful at
  // the starting rate.
  auto raised = context->reset_audio({.samples_per_sec = 48'000, .max_buffering_ms = 0, .fixed_buffering = false});
  if (!raised || !*raised) log::warn(kObsHostTarget, "capture: obs_reset_audio2(48kHz) failed; audio stays at 44.1 kHz");

  return CaptureBoot{std::move(context),
                     geometry.output_width,
                     geometry.output_height,
                     geometry.canvas_width,
                     geometry.canvas_height,
                     geometry.fps,
                     {display.x, display.y, display.primary.width, display.primary.height, display.index}};
}

}  // namespace qm::capture
