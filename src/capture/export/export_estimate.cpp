/*
 * Weighs an export before it runs by summing, clip by clip, the kept seconds times a bitrate for
 * each of three levels. A clip's bitrate comes from its stored row, or else from the video
 * settings. A measured rate then replaces a level's whole sum, and the result goes out as JSON.
 */
#include "capture/export/export_estimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/export/export_graph.h"
#include "capture/export/export_plan.h"
#include "capture/store/clip_rows.h"

namespace qm::capture {
namespace {

constexpr std::uint32_t kSmallCapHeight = 1080;
constexpr std::uint32_t kSmallestCapHeight = 720;

// Converting a NaN, negative or too large double to an integer is undefined, so those cases are
// settled first: 0 at the bottom, the type's maximum at the top.
std::uint64_t whole_bytes(double bytes) {
  if (std::isnan(bytes) || bytes <= 0) return 0;
  if (bytes >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace

Json export_estimate_to_json(const ExportEstimate& e) {
  Json out = Json::object();
  out["totalSecs"] = e.total_secs;
  out["rawBytes"] = e.raw_bytes;
  out["smallBytes"] = e.small_bytes;
  out["smallestBytes"] = e.smallest_bytes;
  out["sourceWidth"] = e.source_width;
  out["sourceHeight"] = e.source_height;
  out["sourceFps"] = e.source_fps;
  out["mixedSources"] = e.mixed_sources;
  out["smallCapHeight"] = kSmallCapHeight;
  out["smallestCapHeight"] = kSmallestCapHeight;
  out["hardwareEncoder"] = e.hardware_encoder ? Json(*e.hardware_encoder) : Json(nullptr);
  return out;
}

// Works in kilobits until the last step. A 1280-wide default at 60 fps gives 6000 * 60 / 30 =
// 12000, so 12,000,000 bits per second. The clamp also bounds a configured bitrate.
std::uint64_t export_default_bitrate(const VideoConfig& config) {
  std::uint64_t kbps = 0;
  if (config.bitrate) {
    kbps = *config.bitrate;
  } else {
    const CaptureDefaults defaults = export_capture_defaults(config);
    kbps = defaults.width >= 1920 ? 10000 : defaults.width >= 1280 ? 6000 : defaults.width >= 854 ? 3000 : 2000;
    if (config.fps > 30) kbps = kbps * defaults.fps / 30;
  }
  return std::clamp<std::uint64_t>(kbps, 1000, 50000) * 1000;
}

ExportEstimate export_estimate(ClipStore* store, const ExportSpec& spec, double total_secs, const VideoConfig& config,
                               const ExportRates& measured) {
  const CaptureDefaults defaults = export_capture_defaults(config);
  const double default_bitrate = static_cast<double>(export_default_bitrate(config));
  double raw = 0, small = 0, smallest = 0;
  for (const ExportClip& clip : spec.clips) {
    double kept = 0;
    for (const Segment& s : clip.segments)
      if (s.end > s.start) kept += s.end - s.start;
    auto row = store ? clip_find_by_path(*store, clip.file_path) : std::nullopt;
    double bitrate = default_bitrate;
    // Average over the whole file: 75,000,000 bytes in 60 s is 10,000,000 bits per second. The
    // checks on zero also keep the division defined.
    if (row && row->file_size_bytes && row->duration_s && *row->file_size_bytes > 0 && *row->duration_s > 0)
      bitrate = static_cast<double>(*row->file_size_bytes) * 8 / *row->duration_s;
    const double f = row && row->fps ? *row->fps : defaults.fps;
    // The target scales with the frame rate until its floor takes over, here below 45 fps.
    const double small_target = std::max(6'000'000.0 * f / 60, 4'500'000.0) + 128'000;
    const double smallest_target = std::max(2'800'000.0 * f / 60, 2'000'000.0) + 96'000;
    raw += kept * bitrate / 8;
    // The lower of the two rates counts, so a source already under the target isn't reckoned as
    // growing.
    small += kept * std::min(bitrate, small_target) / 8;
    smallest += kept * std::min(bitrate, smallest_target) / 8;
  }
  if (measured.raw) raw = *measured.raw * total_secs;
  if (measured.small) small = *measured.small * total_secs;
  if (measured.smallest) smallest = *measured.smallest * total_secs;
  const SourceSummary source = export_source_summary(store, spec.clips, defaults.width, defaults.height, defaults.fps);
  // Filled by position, so the order must follow the struct's fields; `hardware_encoder` stays
  // empty.
  return {total_secs,    whole_bytes(raw), whole_bytes(small), whole_bytes(smallest), source.width,
          source.height, source.fps,       source.mixed};
}

}  // namespace qm::capture
