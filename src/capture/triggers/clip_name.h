#pragma once
// The file a new clip is written to: "<match id digits>-<unix ms>.mp4" in
// the clips folder, claimed before ffmpeg writes it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::capture {

// The match id's ASCII digits in order; "unknown" when it has none.
std::string clip_id_part(std::string_view match_id);

struct ClipName {
  std::filesystem::path path;  // <folder>/<stem>.mp4
  std::string stem;            // names the thumbnail too
};

// Creates "<id part>-<unix ms>.mp4" in `folder` exclusively, so two saves in
// one millisecond never share a file (the cut overwrites what it is given):
// on a clash "<id part>-<unix ms>-2.mp4", then "-3", and so on. The file is
// left empty for the cut to fill; the caller removes it when the cut fails.
Result<ClipName> clip_name_reserve(const std::filesystem::path& folder, std::string_view id_part,
                                   std::uint64_t unix_ms);

// A name clip_name_reserve gives: "<digits or unknown>-<digits>.mp4",
// possibly with "-<n>" before the ".mp4".
bool clip_file_name_ours(std::string_view name);

}  // namespace qm::capture
