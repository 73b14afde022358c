#pragma once
// One pass over the running game's memory for the resident scoreboards of
// recent matches: the matches of the account that runs the game which the
// backend does not hold yet are recorded and ingested from memory. The pass
// keeps nothing between calls; the command that starts it decides when a
// pass may run.
#include <cstdint>

#include "handle/app_handle.h"
#include "util/json.h"

namespace qm::matches {

// Blocking. Never fails as a whole: every outcome is a document
// ({"error"}, {"skipped"}, or the counts of the pass).
Json history_discovery_scan(const shell::AppHandle& app, std::uint64_t client_base, std::uint32_t pid);

}  // namespace qm::matches
