/*
 * Decides whether rendering will be done in software and derives the video settings for that case.
 */
#include "capture/session/render_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace qm::capture {

bool software_rendering_expected(const std::filesystem::path& drm_root) {
  if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE")) {
    std::string_view value = forced;
    if (!value.empty() && value != "0" && value != "false") return true;
  }
  auto adapters = platform::gpu_adapters_list(drm_root);
  // An adapter list that cannot be read counts as software rendering, and so does an empty one,
  // since `none_of` is true for it.
  if (!adapters) return true;
  return std::ranges::none_of(*adapters, [](const platform::GpuAdapter& adapter) { return !adapter.software; });
}

ObsVideoSettings software_render_settings(ObsVideoSettings settings) {
  settings.base_width = settings.output_width;
  settings.base_height = settings.output_height;
  return settings;
}

}  // namespace qm::capture
