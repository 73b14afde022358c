#pragma once
// What an export would weigh before anything runs: the expected bytes of a
// plain, a "small" and a "smallest" export, and what the sources are like.
#include <cstdint>
#include <optional>
#include <string>

#include "capture/export/export_sample.h"
#include "capture/store/clip_store.h"
#include "capture/store/export_spec.h"
#include "capture/store/video_config.h"
#include "util/json.h"

namespace qm::capture {

struct ExportEstimate {
  double total_secs = 0;
  std::uint64_t raw_bytes = 0;
  std::uint64_t small_bytes = 0;
  std::uint64_t smallest_bytes = 0;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::uint32_t source_fps = 0;
  bool mixed_sources = false;
  // The hardware encoder a "hardware" export would use; none when no
  // hardware encoder works here, and such an export is encoded by x264.
  std::optional<std::string> hardware_encoder;
  bool operator==(const ExportEstimate&) const = default;
};

// The reply's keys in their fixed order, with the two height caps.
Json export_estimate_to_json(const ExportEstimate& estimate);

// Bits per second assumed for a clip whose row gives no bitrate.
std::uint64_t export_default_bitrate(const VideoConfig& config);

// `total_secs` as the check returned it; rows are read through `store`
// (null: none are known). A level whose rate was `measured` (bytes a
// second of reel, export_sample_rates) weighs that rate over the reel;
// the others are reckoned from the sources' bitrates.
ExportEstimate export_estimate(ClipStore* store, const ExportSpec& spec, double total_secs, const VideoConfig& config,
                               const ExportRates& measured = {});

}  // namespace qm::capture
