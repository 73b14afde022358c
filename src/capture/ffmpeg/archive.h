#pragma once
// Unpacking a downloaded ffmpeg build. Only the programs are taken out of
// the zip: the entries <top>/bin/ffmpeg, ffprobe and ffplay, where <top> is
// the folder that holds bin/ffmpeg. An archive with any entry that could
// land outside the extraction folder (an absolute name, a ".." component, a
// symbolic link) is refused whole, before anything is written.
#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace qm::capture {

inline constexpr std::uint64_t kUnpackedSizeLimit = 512ull << 20;

// Extracts into `work_dir` (emptied first), moves the programs into
// `dest_dir` with mode 0755, then removes `work_dir` and the archive. What
// is written is counted against `size_limit` as it is written: a zip may
// understate its sizes.
Result<void> ffmpeg_archive_unpack(const std::filesystem::path& archive, const std::filesystem::path& work_dir,
                                   const std::filesystem::path& dest_dir,
                                   std::uint64_t size_limit = kUnpackedSizeLimit);

}  // namespace qm::capture
