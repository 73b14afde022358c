#pragma once
// The small logo in the top left corner of every recording. It lives on
// disk as <data>/capture/watermark.png, rewritten only when its bytes differ
// from the program's own image. A failure records without it.
#include <filesystem>

#include "capture/obs_host/obs_context.h"
#include "util/result.h"

namespace qm::capture {

// The file, written when missing or different; the reason on failure.
Result<std::filesystem::path> watermark_file_ensure(const std::filesystem::path& data_dir);

// Adds the watermark to the scene, or logs why it could not.
void watermark_overlay_add(ObsContext& context, const ObsScene& scene, const std::filesystem::path& data_dir,
                           ObsSize canvas, ObsSize output);

}  // namespace qm::capture
