#pragma once
// The friends the running game lists, as its friends scan finds them in
// the game's memory: one entry per friend, with the presence the game shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::reader {

class ScanMemory;

struct FriendScanEntry {
  std::uint32_t account_id = 0;
  std::string steam_id;  // 64-bit Steam id in decimal
  std::string persona_name;
  std::string raw_status;  // cleaned presence text; empty when the record has none
  std::string kind;
  std::optional<std::string> hero_name;
  std::optional<std::uint32_t> minutes;
  std::uint32_t status_time = 0;
  bool active = false;
  bool operator==(const FriendScanEntry&) const = default;
};

struct FriendsScanOutcome {
  enum class Kind {
    Found,       // at least one record accepted; `entries` one per account
    NotFound,    // a full sweep read everything and accepted nothing
    AnchorMiss,  // no full sweep asked for, and the anchors gave nothing
    Busy,        // not scanned, or cut short by a pending capture with nothing found
  };
  Kind kind = Kind::Busy;
  std::vector<FriendScanEntry> entries;
};

// The friends scan of the game `pid` for the friends of `account_id`,
// remembering where it found the list in the anchors of `scans`
// (friends_scan.h says how it scans). Lowers the calling thread's priority
// for good: call it only from the friends worker's own thread.
FriendsScanOutcome friends_status_scan(ScanMemory& scans, std::uint32_t pid, std::uint32_t account_id,
                                       bool full_sweep);

}  // namespace qm::reader
