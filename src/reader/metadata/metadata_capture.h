#pragma once
// The post-game capture of one match's metadata from the game's memory into
// the metadata cache: the one priority scan of the scan gate. It blocks for
// up to 10 s while another scan holds the gate, then for the memory scan;
// call it from a worker, never from the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "reader/memory/process_memory.h"
#include "reader/metadata/enrich_record.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_gate.h"
#include "util/json.h"

namespace qm::reader {

// What a scan of the game's memory found of one match: its resident
// MatchInfo objects that look real (in the order found, no repeats) and, when
// resident, its salts response with the address of its salts-cache node.
struct ResidentMatch {
  std::vector<std::uint64_t> match_infos;
  std::optional<SaltsRecord> salts;
  std::uint64_t salts_node = 0;
};

// The memory scans and object reads the capture runs; the region scans
// provide them. Each opens its own handle on the game where it needs one.
struct CaptureScans {
  // Every hit of the match id's eight bytes, checked as a MatchInfo object
  // and as a salts-cache node.
  std::function<ResidentMatch(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)> locate;
  // The salts cache's anchor found from one of its nodes, or nothing.
  std::function<std::optional<std::uint64_t>(std::uint32_t pid, std::uint64_t client_base, std::uint64_t node)>
      salts_anchor;
  // The player summaries of a MatchInfo object, as an array.
  std::function<Json(MemoryRead& memory, std::uint64_t match_info)> players_summary;
};

// The scans over the running game, each opening its own handle on it and
// sharing what `scan_memory` knows.
CaptureScans capture_scans_live(std::shared_ptr<ScanMemory> scan_memory);

struct CaptureContext {
  ScanGate& gate;
  // What the reader knows of the game: the live tables the capture reads
  // the match with, the client image's extent, and the address of the
  // game's salts-cache anchor (0 while unknown), which the capture fills
  // when it comes across the cache.
  ScanMemory& scan_memory;
  CaptureScans scans;
  ScanPause pause = scan_pause_sleep;
};

// The match as JSON ({"match_info": …}) from the cache when it is cached,
// else captured from the game and cached; {"error": text} when neither.
Json metadata_capture(const CaptureContext& context, std::uint32_t pid, std::uint64_t client_base,
                      std::uint64_t match_id);

// Releases what an open of the game gave: the handle is closed, an error's
// text freed.
void reader_error_drop(ReadResult<ProcessMemory>&& opened);

}  // namespace qm::reader
