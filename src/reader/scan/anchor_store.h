#pragma once
// The process-wide anchors of the scans: per scan kind, the regions where
// the last successful scan found its data, so the next one looks there
// first. A new game process makes the addresses void: the reader's reset
// empties the store.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/scan/scan_region.h"

namespace qm::reader {

// A copy of the regions last stored under `kind`; empty when never stored.
std::vector<ScanRegion> scan_anchor_get(std::string_view kind);
// Stores `regions` under `kind`, replacing what was there (an empty list too).
void scan_anchor_put(std::string_view kind, std::vector<ScanRegion> regions);
// Forgets every anchor.
void scan_anchors_clear();

// The distinct regions of `regions` that hold the addresses, each the first
// region containing an address, in the order first met.
std::vector<ScanRegion> anchor_regions_of(std::span<const ScanRegion> regions, std::span<const std::uint64_t> addresses);

}  // namespace qm::reader
