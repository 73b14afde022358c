#pragma once
// How one export is encoded: the size and frame rate from the sources and
// the capture settings, the video encoder with its arguments and the
// libx264 fallback, the audio bitrate; and where the file goes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/export/export_graph.h"
#include "capture/store/export_spec.h"
#include "capture/store/video_config.h"
#include "diag/log.h"
#include "util/result.h"

namespace qm::capture {

inline constexpr std::string_view kComposeTarget = QM_TARGET("capture::compose");

struct CaptureDefaults {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  bool operator==(const CaptureDefaults&) const = default;
};

// The output size of the stored resolution and its frame rate (15..240).
CaptureDefaults export_capture_defaults(const VideoConfig& config);

struct ExportPlan {
  ExportEncode encode;  // mix_down: the request asked for size optimisation
  std::vector<std::string> fallback_args;  // with "libx264" for the retry
};

// `encoders` gives the names ffmpeg can use; it is asked only when the
// choice depends on it. `source_bitrate` is bits per second, 0 when unknown.
ExportPlan export_plan_make(const ExportSpec& spec, const VideoConfig& config, const SourceSummary& source,
                            double source_bitrate, const std::function<std::vector<std::string>()>& encoders);

// The largest size × 8 / duration over the distinct clip files with a stored
// row holding both; 0 when none has. A null store knows no rows.
double export_source_bitrate(ClipStore* store, const std::vector<ExportClip>& clips);

// `filename` cleaned as every name the user gives (display_name_clean), the
// characters no file name may hold replaced by "_" and trailing dots
// dropped; "quillmarsh_export" when nothing is left.
std::string export_output_name(std::string_view filename);

// <folder>/<name>.mp4, else <name>_2.mp4, _3 … : the first path where nothing
// exists, created empty at once so no other export can take it (ffmpeg's
// "-y" then writes into it). The folder is created when missing; when the
// file cannot be created the path is still returned, and ffmpeg's run then
// reports why it cannot write.
std::filesystem::path export_output_reserve(const std::filesystem::path& folder, std::string_view name);

// "export_<ms since 1970>_<n>", n counting accepted exports from 1.
std::string export_job_id_next();

}  // namespace qm::capture
