#pragma once
// A reel joined inside the program, encoding only what must be: when every
// span comes from clips of the same H.264 and audio settings, the groups of
// pictures that lie wholly inside a span are copied as they are, and only
// the pictures of a span's partial groups at its edges are decoded and
// encoded again, with x264, under parameter-set numbers of their own that
// the file's decoder record lists beside the clips'. Each span keeps its
// exact number of pictures. The audio packets are copied whole, contiguous,
// each span's taken so its sound stays within half a packet of its picture.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::capture {

struct ReelSpan {
  std::size_t source = 0;  // into ReelCopyRequest::sources
  double start = 0;        // seconds from the beginning of the file
  double end = 0;
};

struct ReelTrack {
  std::optional<std::string> title;  // the stream's title and handler name
  std::vector<std::size_t> streams;  // per source: which of its audio streams (0 the first)
};

struct ReelCopyRequest {
  std::vector<std::filesystem::path> sources;
  std::vector<ReelSpan> spans;  // in reel order
  std::vector<ReelTrack> tracks;
  std::filesystem::path destination;
  // Told the seconds of the reel written so far, after each group of
  // pictures; false stops the copy.
  std::function<bool(double)> going_on;
};

struct ReelCopied {
  std::size_t copied_groups = 0;
  std::size_t encoded_pictures = 0;
  std::size_t pictures = 0;
  double duration = 0;  // of the picture
};

inline constexpr std::string_view kReelCopyStopped = "the reel's copy was stopped";
inline constexpr std::string_view kReelNotCopyable = "the clips cannot be copied into one reel";

// Fails with a text that starts with kReelNotCopyable when the clips differ
// in their settings, are not H.264 and AAC in MP4 or do not start their
// groups with pictures decoded alone; with kReelCopyStopped when going_on
// said so; else with what libav said. The destination is then removed.
Result<ReelCopied> reel_copy(const ReelCopyRequest& request);

}  // namespace qm::capture
