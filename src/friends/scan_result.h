#pragma once
// The friends scan as the panel's worker sees it: four outcomes, of which
// only Found and NotFound count as a scan.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "friends/snapshot.h"
#include "reader/core/reader_scans.h"

namespace qm::friends {

struct FriendsScanResult {
  enum class Kind {
    Found,     // the list, one entry per account
    NotFound,  // a full sweep read everything and found no list
    NoSweep,   // no full sweep allowed, and the remembered places gave nothing
    Skipped,   // nothing scanned, or nothing that counts
  };
  Kind kind = Kind::Skipped;
  std::vector<FriendEntry> friends;
};

// The scan the worker runs, on its own thread: (pid, account id, full sweep).
using FriendsScan = std::function<FriendsScanResult(std::uint32_t pid, std::uint32_t account_id, bool full_sweep)>;

// The game reader's friends scan, remembering where it found the list in
// the anchors of `scans`. It lowers the calling thread's priority for good:
// only the friends worker calls it.
FriendsScanResult friends_status_scan(reader::ScanMemory& scans, std::uint32_t pid, std::uint32_t account_id,
                                      bool full_sweep);
// That scan over the scan memory `scans_now` gives at each scan.
FriendsScan friends_scan_now(reader::ScanMemoryNow scans_now);

}  // namespace qm::friends
