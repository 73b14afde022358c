#pragma once
// One export request: the clip files of a reel in order, the spans kept of
// each, the wanted file name, and optional audio, height and size choices.
// It arrives as a command argument and is never changed after reading.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::capture {

enum class OptimiseLevel { Small, Smallest };
enum class OptimiseEncoder { Hardware, X264 };
enum class AudioLayout { Mix, Separate };

// Seconds from the beginning of the clip file; `start` may exceed `end`.
struct Segment {
  double start = 0.0;
  double end = 0.0;
  bool operator==(const Segment&) const = default;
};

struct ExportClip {
  std::string file_path;  // taken unchanged
  std::vector<Segment> segments;
  bool operator==(const ExportClip&) const = default;
};

struct TrackLevel {
  std::string label;
  double gain = 1.0;
  bool muted = false;
  bool operator==(const TrackLevel&) const = default;
};

struct AudioSpec {
  AudioLayout layout = AudioLayout::Mix;
  std::vector<TrackLevel> tracks;
  bool operator==(const AudioSpec&) const = default;
};

struct OptimiseSpec {
  OptimiseLevel level = OptimiseLevel::Small;
  OptimiseEncoder encoder = OptimiseEncoder::Hardware;
  bool operator==(const OptimiseSpec&) const = default;
};

struct ExportSpec {
  std::vector<ExportClip> clips;
  std::string filename;  // without extension, cleaned by the export
  std::optional<OptimiseSpec> optimise;
  std::optional<std::uint32_t> output_height;  // cap in pixels
  std::optional<AudioSpec> audio;
  bool operator==(const ExportSpec&) const = default;
};

const record::Codec& codec_for(record::Tag<OptimiseLevel>);
const record::Codec& codec_for(record::Tag<OptimiseEncoder>);
const record::Codec& codec_for(record::Tag<AudioLayout>);
const record::Codec& codec_for(record::Tag<Segment>);
const record::Codec& codec_for(record::Tag<ExportClip>);
const record::Codec& codec_for(record::Tag<TrackLevel>);
const record::Codec& codec_for(record::Tag<AudioSpec>);
const record::Codec& codec_for(record::Tag<OptimiseSpec>);
const record::Codec& codec_for(record::Tag<ExportSpec>);

// More segments than any reel can use: 30 minutes of the shortest span is
// 3600 of them. A request past this is refused before it is read.
inline constexpr std::size_t kExportSegmentsMax = 10'000;

// The most bytes the page's whole message of an export or estimate may
// carry, refused by its length before it is read: the largest request the
// segment limit lets through (10000 one-segment clips under long paths) is
// about 3 MB; a reel a user makes is a few kilobytes.
inline constexpr std::size_t kExportMessageBytesMax = 8 * 1024 * 1024;

// Counts the segments (and clips, each of which needs one) of a `spec`
// argument without reading it: "a reel holds at most 10000 segments".
Result<void> export_spec_size_check(const Json& value);

// The `spec` argument of the export commands, its size checked first; the
// message names the key or value at fault.
Result<ExportSpec> export_spec_from_json(const Json& value);

// The check every export and estimate passes first: the total kept length in
// seconds, or the first fault in reel order. It reads only whether each clip
// file is a regular file; anything else counts as missing.
Result<double> export_spec_validate(const std::vector<ExportClip>& clips);

}  // namespace qm::capture
