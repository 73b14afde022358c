#pragma once
// The metadata capture of one match as the program runs it against the
// game: the region scans locate the match's objects and salts, the
// process-wide gate and salts-cache anchor are shared with every other scan.
#include <cstdint>

#include "util/json.h"

namespace qm::reader {

// Blocking (up to 10 s for the gate, then the scans); see metadata_capture.
Json metadata_capture_from_game(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id);

}  // namespace qm::reader
