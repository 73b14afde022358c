#pragma once
// What the scans of the game's memory hand back: the regions a scan read,
// the scoreboards it found, and the extent of the client image.
#include <cstdint>

namespace qm::reader {

struct ScanRegion {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  bool contains(std::uint64_t address) const { return address >= base && address - base < size; }
  bool operator==(const ScanRegion&) const = default;
};

// A resident MatchInfo object and the match it is of.
struct ScoreboardHit {
  std::uint64_t match_id = 0;
  std::uint64_t object = 0;
  bool operator==(const ScoreboardHit&) const = default;
};

// [lo, hi) of client.dll in the game.
struct ImageRange {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  bool contains(std::uint64_t address) const { return address >= lo && address < hi; }
};

}  // namespace qm::reader
