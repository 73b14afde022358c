#pragma once
// The scans for one match's salts: every occurrence of its id, followed as
// a MatchInfo object and as a salts-cache node; and the cache's anchor.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reader/memory_scans/salts.h"

namespace qm::reader {

struct SaltsHit {
  SaltsRecord record;
  std::uint64_t node = 0;  // the node's address (its match id lies at +16)
};

struct MatchSaltsFound {
  std::vector<std::uint64_t> match_infos;  // without repeats, as found
  std::optional<SaltsHit> salts;
};

// Over given memory and regions with known offsets.
MatchSaltsFound match_salts_scan(const ReflectionOverlay& live, MemoryRead& memory, std::span<const ScanRegion> regions,
                                 std::uint64_t match_id, const SaltsOffsets& offsets, ImageRange image);
// The address of the salts cache's anchor from a known node `node`.
std::optional<std::uint64_t> salts_anchor_scan(MemoryRead& memory, std::span<const ScanRegion> regions,
                                               std::uint64_t node, const SaltsOffsets& offsets, ImageRange image);

// The same over the game, opening it for the scan.
MatchSaltsFound region_scan_salts_validated(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                            std::uint64_t match_id);
std::optional<std::uint64_t> region_scan_salts(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                               std::uint64_t node);
// The first usable record of the match, or nothing.
std::optional<SaltsRecord> region_scan_salts_resolve(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                                     std::uint64_t match_id);

}  // namespace qm::reader
