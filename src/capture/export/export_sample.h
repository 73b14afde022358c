#pragma once
// What an export of the reel would weigh, learnt from the encoder itself:
// a few seconds of the reel's kept spans exported exactly as the export
// would (its plan, encoder, size, frame rate and audio), whose file per
// second of sample, times the reel's length, is the file's size. No
// formula over the sources' bitrates knows how far an encoder squeezes a
// given picture (a still scene at a constant-quality setting weighs a
// fraction of its recording); a sample of it does.
#include <cstddef>
#include <optional>
#include <string>

#include "capture/store/clip_store.h"
#include "capture/store/export_spec.h"
#include "capture/store/video_config.h"

namespace qm::capture {

// The sample and its length in seconds: the whole reel when it is no longer
// than `seconds`; else `pieces` pieces of equal length at even places along
// the reel, each cut from the middle of the span that holds its place (the
// whole span when that is shorter).
struct ExportSample {
  ExportSpec spec;
  double seconds = 0;
};
ExportSample export_sample_pick(const ExportSpec& spec, double total_secs, double seconds, std::size_t pieces);

// Bytes per second of reel of a plain, a "small" and a "smallest" export;
// none for one whose sample could not be made. The smaller levels use the
// encoder `spec.optimise` names, else the dialog's first choice (hardware,
// which is x264 where no hardware encoder works).
struct ExportRates {
  std::optional<double> raw, small, smallest;
};
ExportRates export_sample_rates(ClipStore* store, const ExportSpec& spec, double total_secs,
                                const VideoConfig& config);

}  // namespace qm::capture
