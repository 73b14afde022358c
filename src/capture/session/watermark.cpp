/*
 * Puts the program's logo into the capture scene as an image source. The image library loads from
 * a path, so the embedded PNG is first brought to disk by `watermark_file_ensure`, then `overlay`
 * builds settings, source and scene item in that order and sets the item's transform. An error at
 * any step travels up to `watermark_overlay_add`, which logs it and lets the recording go on.
 */
#include "capture/session/watermark.h"

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#include "capture/obs_host/obs_error.h"
#include "capture/session/capture_session.h"
#include "capture/session/game_capture.h"
#include "capture/session/watermark_png.h"
#include "platform/file_io.h"

namespace qm::capture {
namespace {

std::string_view watermark_bytes() {
  return {reinterpret_cast<const char*>(kWatermarkPng.data()), kWatermarkPng.size()};
}

Result<void> overlay(ObsContext& context, const ObsScene& scene, const std::filesystem::path& data_dir,
                     ObsSize canvas, ObsSize output) {
  // Asked before anything is written or created, so a missing plugin is reported by its own
  // message.
  if (!TRY(context.source_type_display_name("image_source")))
    return Err("image_source not registered — image-source.so missing from obs-plugins/64bit (pruned or unstaged?)");
  std::filesystem::path file = TRY(watermark_file_ensure(data_dir));
  ObsData settings = TRY(context.data_create());
  TRY(context.data_set_string(settings, "file", file.string()));
  ObsSource source = TRY(context.source_create("image_source", kWatermarkName, &settings, nullptr));
  ObsSceneItem item = TRY(context.scene_add(scene, source));
  return context.sceneitem_set_transform(item, watermark_transform(canvas, output));
}

}  // namespace

Result<std::filesystem::path> watermark_file_ensure(const std::filesystem::path& data_dir) {
  std::filesystem::path folder = data_dir / "capture";
  // The error is dropped because a folder that could not be made shows up below, when the file
  // does not open.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::path file = folder / "watermark.png";
  // The whole content is compared, so a truncated or older image is replaced too.
  if (auto existing = platform::read_text_file(file); existing && *existing == watermark_bytes()) return file;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(watermark_bytes().data(), static_cast<std::streamsize>(watermark_bytes().size()));
  // Closing flushes the buffered bytes, so a write that fails only then is still seen by the check
  // below.
  if (out) out.close();
  if (!out) return Errf("watermark write failed: {}", platform::system_error_text(errno));
  return file;
}

void watermark_overlay_add(ObsContext& context, const ObsScene& scene, const std::filesystem::path& data_dir,
                           ObsSize canvas, ObsSize output) {
  if (auto added = overlay(context, scene, data_dir, canvas, output); !added)
    log::warn(kEngineTarget, "capture: watermark overlay failed ({}); recording without it", added.error());
}

}  // namespace qm::capture
