#pragma once
// The capture folder as the interface asks for it, and a stretch of any
// recording cut into a plain file of the clips folder (no row, no score: the
// library does not list it).
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "commands/dispatcher.h"
#include "util/result.h"

namespace qm::capture {

// Creates "clip_<unix s>.mp4" in `folder` exclusively, else "clip_<s>_2.mp4",
// "_3" and so on, so two cuts in one second never share a file (the cut
// overwrites what it is given). The file is left empty for the cut to fill.
Result<std::filesystem::path> extracted_clip_reserve(const std::filesystem::path& folder, std::uint64_t unix_s);

// Cuts `duration_s` seconds of `source` from `start_s` into a new file of
// <capture folder>/clips and returns its path. The source must be an
// absolute path to an existing regular file ("source recording not found:
// {}" otherwise): it comes from the interface, and reaches ffmpeg only as a
// file. A failed cut removes the file it was given.
Result<std::filesystem::path> clip_extract(std::string_view source, double start_s, double duration_s);

void register_clip_extract_commands(commands::CommandTable& table);

}  // namespace qm::capture
