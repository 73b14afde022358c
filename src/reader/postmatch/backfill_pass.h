#pragma once
// One post-game backfill pass: while the game still holds a finished
// match, take its salts and its metadata with movement paths from memory
// into the metadata cache. The pass never waits for the scan gate: a busy
// gate or a game that cannot be opened gives exactly {"scanned": false}.
// Otherwise the result says what this pass found and what the match now
// has: {scanned, salts_changed, paths_changed, salts_done, paths_present,
// cluster, replay_salt, metadata_salt, valid_through, processing_through}.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/memory_scans/salts_scans.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_region.h"
#include "reader/memory_scans/scan_gate.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::reader {

inline constexpr std::string_view kBackfillScanName = "postmatch-backfill";
inline constexpr std::string_view kMatchesAnchorKind = "matches";

// A full objects scan: the game's committed regions and the hits in them.
struct ObjectsScan {
  std::vector<ScanRegion> regions;
  std::vector<std::uint64_t> hits;
};

// What the pass does to the game, real by default; tests script them.
struct BackfillOps {
  ScanGate* gate = nullptr;  // the process's gate when null
  // Where the pass keeps the "matches" anchor and the salts cache's
  // address; never null.
  std::shared_ptr<ScanMemory> scan_memory;
  // A read handle on the game, closed when the pointer goes; null when the
  // game cannot be opened.
  std::function<std::unique_ptr<MemoryRead>(std::uint32_t pid)> open;
  std::function<MatchSaltsFound(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)> salts_scan;
  std::function<std::optional<std::uint64_t>(std::uint32_t pid, std::uint64_t client_base, std::uint64_t node)>
      anchor_scan;
  // The match's objects within remembered regions, over a handle of its own.
  std::function<std::vector<std::uint64_t>(std::uint32_t pid, std::span<const ScanRegion> regions,
                                           std::uint64_t match_id)>
      objects_in;
  // The match's objects over all of the game's regions; an error when the
  // game cannot be opened for a scan.
  std::function<Result<ObjectsScan>(std::uint32_t pid, std::uint64_t match_id)> objects_everywhere;
  // The resident match info at `address` as a whole metadata message.
  std::function<std::vector<std::uint8_t>(MemoryRead& memory, std::uint64_t address, std::uint64_t client_base)>
      serialize;
};

// The scans over the running game, sharing what `scan_memory` knows.
BackfillOps backfill_ops_real(std::shared_ptr<ScanMemory> scan_memory);

Json postmatch_backfill_pass(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id,
                             const BackfillOps& ops);

}  // namespace qm::reader
