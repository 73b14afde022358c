#pragma once
// The anchors of the scans: per scan kind, the regions where the last
// successful scan found its data, so the next one looks there first. A new
// game process makes the addresses void: the reader's reset empties the
// store of its scan memory.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/memory_scans/scan_region.h"
#include "util/locked.h"

namespace qm::reader {

class ScanAnchors {
 public:
  // A copy of the regions last stored under `kind`; empty when never stored.
  std::vector<ScanRegion> get(std::string_view kind) const;
  // Stores `regions` under `kind`, replacing what was there (an empty list too).
  void put(std::string_view kind, std::vector<ScanRegion> regions);
  // Forgets every anchor.
  void clear();

 private:
  Locked<std::map<std::string, std::vector<ScanRegion>, std::less<>>> kinds_;
};

// The distinct regions of `regions` that hold the addresses, each the first
// region containing an address, in the order first met.
std::vector<ScanRegion> anchor_regions_of(std::span<const ScanRegion> regions, std::span<const std::uint64_t> addresses);

}  // namespace qm::reader
