/*
 * Puts the game's picture into the scene and computes the transforms for scene items.
 * `game_capture_add` drives the flow: `game_capture_source` turns the target into a source type
 * with its settings, `source_type_check` confirms that type can be used, then the source is
 * created, added to the scene and placed. Placement depends on the wide mode: Crop uses
 * `game_capture_transform`, the other mode goes through `item_fit`. Choosing the window and
 * placing the watermark are separate, stateless helpers for the session's builder.
 */
#include "capture/session/game_capture.h"

#include <algorithm>

#include <fmt/format.h>

#include "capture/obs_host/obs_error.h"
#include "capture/session/capture_session.h"
#include "util/text.h"

namespace qm::capture {
namespace {

constexpr std::string_view kGameProgram = "deadlock.exe";

// A type without a display name is reported as not registered, and one whose output flags are 0 as
// unavailable. Checking before creation gives the caller an error that names the type.
Result<void> source_type_check(ObsContext& context, std::string_view type) {
  auto display = TRY(context.source_type_display_name(type));
  if (!display)
    return Err(obs_error_null_pointer(fmt::format(
        "{} not registered — linux-capture.so missing from obs-plugins/64bit (AV quarantine or unstaged "
        "dist-resources?)",
        type)));
  if (TRY(context.source_type_output_flags(type)) == 0) return Err(obs_error_source_unavailable(type));
  return Ok();
}

// Fits the item into the library's base size; a locked item stays as it is.
Result<void> item_fit(ObsContext& context, const ObsSceneItem& item) {
  if (TRY(context.sceneitem_locked(item))) return Ok();
  auto video = TRY(context.video_info());
  if (!video) return Err(obs_error_null_pointer("obs_get_video_info"));
  // Starts from the item's current transform, so the fields not overwritten below keep their
  // values.
  ObsTransform transform = TRY(context.sceneitem_transform(item));
  transform.pos_x = transform.pos_y = 0;
  transform.rotation = 0;
  transform.scale_x = transform.scale_y = 1;
  transform.alignment = kObsAlignLeft | kObsAlignTop;
  transform.bounds = ObsBounds::ScaleInner;
  transform.bounds_alignment = kObsAlignCenter;
  transform.bounds_x = static_cast<float>(video->base_width);
  transform.bounds_y = static_cast<float>(video->base_height);
  return context.sceneitem_set_transform(item, transform);
}

}  // namespace

std::optional<platform::DesktopWindow> game_window_choose(const std::vector<platform::DesktopWindow>& windows,
                                                          std::uint32_t game_pid) {
  // The process id takes precedence over the path: a path match counts only when no window carries
  // the id.
  auto by_pid = std::ranges::find_if(windows, [&](const auto& w) { return w.pid == game_pid; });
  if (by_pid != windows.end()) return *by_pid;
  auto by_path = std::ranges::find_if(
      windows, [](const auto& w) { return ends_with(to_lower_ascii(w.program_path), kGameProgram); });
  if (by_path != windows.end()) return *by_path;
  return std::nullopt;
}

std::string capture_window_setting(const platform::DesktopWindow& window) {
  return fmt::format("{}\r\n{}\r\n{}", window.id, window.title, window.class_name);
}

ObsTransform game_capture_transform(WideMode mode, ObsSize canvas) {
  ObsTransform t;
  t.bounds_alignment = kObsAlignCenter;
  t.bounds_x = static_cast<float>(canvas.width);
  t.bounds_y = static_cast<float>(canvas.height);
  // Crop anchors the item at the canvas centre and scales it until it covers the bounds, so the
  // overflow is cut equally on both sides. A 2560x1080 picture on a 1920x1080 canvas keeps scale 1
  // and loses 320 pixels left and right.
  if (mode == WideMode::Crop) {
    t.pos_x = static_cast<float>(canvas.width) * 0.5f;
    t.pos_y = static_cast<float>(canvas.height) * 0.5f;
    t.alignment = kObsAlignCenter;
    t.bounds = ObsBounds::ScaleOuter;
    t.crop_to_bounds = true;
  } else {
    t.alignment = kObsAlignLeft | kObsAlignTop;
    t.bounds = ObsBounds::ScaleInner;
  }
  return t;
}

ObsTransform watermark_transform(ObsSize canvas, ObsSize output) {
  const float w = static_cast<float>(output.width), h = static_cast<float>(output.height);
  // Sizes are meant in output pixels but set in canvas units, hence the division by the
  // output-to-canvas ratio. With a 2560x1440 canvas and 1920x1080 output, rx is 0.75, the scale
  // 1.056 / 0.75 = 1.408 and pos_x 97.92 / 0.75 = 130.56. The 0.01 floor keeps a zero output size
  // from making the divisor zero.
  const float rx = std::max(w / static_cast<float>(canvas.width), 0.01f);
  const float ry = std::max(h / static_cast<float>(canvas.height), 0.01f);
  const float s = (0.088f * w / 160.0f) / rx;
  ObsTransform t;
  t.pos_x = 0.051f * w / rx;
  t.pos_y = 0.017f * h / ry;
  t.scale_x = t.scale_y = s;
  t.alignment = kObsAlignLeft | kObsAlignTop;
  t.bounds = ObsBounds::None;
  t.bounds_alignment = kObsAlignCenter;
  t.bounds_x = static_cast<float>(canvas.width);
  t.bounds_y = static_cast<float>(canvas.height);
  return t;
}

GameCaptureSource game_capture_source(const GameCaptureTarget& target) {
  const MonitorArea& m = target.monitor;
  // Our own capture takes the window's bare id as a number, while the library's takes the
  // three-part text.
  if (target.software_rendering) {
    if (target.window) return {kX11CaptureSourceId, {}, {{"window", target.window->id}}};
    return {kX11CaptureSourceId, {}, {{"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height}}};
  }
  if (target.window) return {kWindowCaptureType, {{"capture_window", capture_window_setting(*target.window)}}, {}};
  // The screen capture counts the monitors as the platform layer does.
  return {kScreenCaptureType, {}, {{"screen", m.index}}};
}

Result<void> game_capture_add(ObsContext& context, const ObsScene& scene, WideMode mode, ObsSize canvas,
                              const GameCaptureTarget& target) {
  const GameCaptureSource chosen = game_capture_source(target);
  TRY(source_type_check(context, chosen.type));
  ObsData settings = TRY(context.data_create());
  for (const auto& [key, value] : chosen.strings) TRY(context.data_set_string(settings, key, value));
  for (const auto& [key, value] : chosen.numbers) TRY(context.data_set_int(settings, key, value));
  ObsSource source = TRY(context.source_create(chosen.type, kGameCaptureName, &settings, nullptr));
  ObsSceneItem item = TRY(context.scene_add(scene, source));
  // In Crop a failed transform fails the whole call; in the other mode the result of the fit is
  // dropped.
  if (mode == WideMode::Crop) return context.sceneitem_set_transform(item, game_capture_transform(mode, canvas));
  (void)item_fit(context, item);  // an unfitted item still records
  return Ok();
}

}  // namespace qm::capture
