#pragma once
// The metadata capture and the backfill pass of one match as the program
// runs them against the game: the region scans locate the match's objects
// and salts, the process-wide gate is shared with every other scan and the
// reader's scan memory with every other scan of the game.
#include <cstdint>
#include <functional>
#include <memory>

#include "util/json.h"

namespace qm::reader {

class ScanMemory;

// Blocking (up to 10 s for the gate, then the scans); see metadata_capture.
Json metadata_capture_from_game(const std::shared_ptr<ScanMemory>& scans, std::uint32_t pid,
                                std::uint64_t client_base, std::uint64_t match_id);

using MetadataCapture = std::function<Json(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)>;
// That capture over `scans`, which it keeps alive.
MetadataCapture metadata_capture_over(std::shared_ptr<ScanMemory> scans);

// One post-game backfill pass of the match over the game (its salts, the
// salts cache's address, its movement paths), as postmatch_backfill_pass
// (backfill_pass.h) runs it with the real scans over `scans`: a JSON object
// of what the pass found and changed. Blocking.
Json postmatch_backfill_from_game(std::shared_ptr<ScanMemory> scans, std::uint32_t pid, std::uint64_t client_base,
                                  std::uint64_t match_id);

}  // namespace qm::reader
