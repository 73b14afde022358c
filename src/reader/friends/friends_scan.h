#pragma once
// The friends scan: the friend records found in the running game's memory,
// first where the list was found last time, and on a full sweep across
// everything the game can read. The friends worker is its one caller.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/process_maps.h"
#include "reader/friends/friend_records.h"
#include "reader/friends/friends_status.h"
#include "reader/memory_scans/anchor_store.h"
#include "reader/memory_scans/scan_region.h"

namespace qm::reader {

inline constexpr std::string_view kFriendsScanName = "friends-status-scan";
inline constexpr std::string_view kFriendsAnchorKind = "friends";
// Larger mappings are read in windows of this size (sharing 64 bytes).
inline constexpr std::uint64_t kFriendsWindowMax = 1ull << 30;
// How far around the records found the next anchored scan looks.
inline constexpr std::uint64_t kFriendsAnchorMargin = 1ull << 20;

// The regions a full sweep reads: every readable mapping, read-only ones
// too, that is no image, device or pseudo mapping, within [0x10000,
// 0x7FFFFFFF0000), ascending, larger ones in 1 GiB windows.
std::vector<ScanRegion> friends_regions_select(std::span<const platform::Mapping> mappings,
                                               std::span<const ImageSpan> images);

// The windows worth remembering: per region holding records, the span from
// 1 MiB below the lowest to 1 MiB above the highest, within the region.
std::vector<ScanRegion> friends_anchor_windows(std::span<const ScanRegion> regions,
                                               std::span<const std::uint64_t> records);

// Scans the game `pid` for the friends of `account_id` (never listed
// itself), first within the friends anchor of `anchors`, which a full sweep
// that finds records replaces. Holds the scan gate for its whole length and steps aside for a
// pending metadata capture. Lowers the calling thread's priority for good:
// call it only from the friends worker's own thread, never from a pool
// thread. `after_chunk` sees every chunk read (tests time a capture by it).
FriendsScanOutcome friends_status_scan(ScanAnchors& anchors, std::uint32_t pid, std::uint32_t account_id,
                                       bool full_sweep, const FriendsChunkHook& after_chunk = {});

}  // namespace qm::reader
