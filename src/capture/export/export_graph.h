#pragma once
// The two planning steps between a checked export request and its ffmpeg
// run: what the sources were recorded with, and the complete argument list
// (inputs, the filter graph that cuts, scales, joins and mixes, the maps,
// codecs and audio titles).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/store/clip_store.h"
#include "capture/store/export_spec.h"

namespace qm::capture {

struct SourceSummary {
  std::uint32_t width = 0;   // even, at least 2
  std::uint32_t height = 0;  // even, at least 2
  std::uint32_t fps = 0;
  bool mixed = false;  // the measured sources differ in size or whole frame rate
  bool operator==(const SourceSummary&) const = default;
};

// `store` may be null (the export could not open one): every source then
// counts as unmeasured and the defaults come back.
SourceSummary export_source_summary(ClipStore* store, const std::vector<ExportClip>& clips,
                                    std::uint32_t default_width, std::uint32_t default_height,
                                    std::uint32_t default_fps);

// The distinct clip paths in order of first appearance: the input list.
std::vector<std::string> export_inputs(const std::vector<ExportClip>& clips);

// One label per audio stream of a source: the clip row's track list when it
// has one, else the probe's streams (none for a file without audio), else,
// when no probe could run, the single label "Audio".
std::vector<std::string> export_audio_labels(ClipStore* store, const std::string& path);

// What the plan chose for the encode.
struct ExportEncode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::string video_encoder;
  std::vector<std::string> video_args;
  bool mix_down = false;
  std::string audio_bitrate;
};

// The arguments that follow ffmpeg_command's own, from the audio labels of
// each input (in export_inputs order).
std::vector<std::string> export_ffmpeg_args_from_labels(const ExportSpec& spec,
                                                        const std::vector<std::vector<std::string>>& labels,
                                                        const ExportEncode& encode,
                                                        const std::filesystem::path& output);

// A reel joined by copying its clips' streams instead of encoding them:
// each span as a source (in export_inputs order) with its times, in the
// order the encoded reel joins them, and each audio track as the stream of
// every source it is copied from with its title.
struct ExportCopyTrack {
  std::optional<std::string> title;
  std::vector<std::size_t> streams;  // per source: which of its audio streams
};
struct ExportCopySpan {
  std::size_t source = 0;
  Segment span;
};
struct ExportCopyPlan {
  std::vector<std::string> sources;
  std::vector<ExportCopySpan> spans;
  std::vector<ExportCopyTrack> tracks;
};

// Nothing when the encoded reel's audio would differ from copies of the
// sources' streams (mixed, levelled, or silence for a source without it).
std::optional<ExportCopyPlan> export_copy_plan(const ExportSpec& spec,
                                               const std::vector<std::vector<std::string>>& labels, bool mix_down);

// The same with the labels looked up for each input.
std::vector<std::string> export_ffmpeg_args_build(const ExportSpec& spec, ClipStore* store,
                                                  const ExportEncode& encode, const std::filesystem::path& output);

}  // namespace qm::capture
