#pragma once
// The metadata capture of one match as the program runs it against the
// game: the region scans locate the match's objects and salts, the
// process-wide gate is shared with every other scan and the reader's scan
// memory with every other scan of the game.
#include <cstdint>
#include <functional>
#include <memory>

#include "reader/memory_scans/scan_memory.h"
#include "util/json.h"

namespace qm::reader {

// Blocking (up to 10 s for the gate, then the scans); see metadata_capture.
Json metadata_capture_from_game(const std::shared_ptr<ScanMemory>& scans, std::uint32_t pid,
                                std::uint64_t client_base, std::uint64_t match_id);

using MetadataCapture = std::function<Json(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)>;
// That capture over `scans`, which it keeps alive.
MetadataCapture metadata_capture_over(std::shared_ptr<ScanMemory> scans);

}  // namespace qm::reader
