#pragma once
// The friend records the game keeps, one per friend (56 bytes, 8-aligned):
// the account id, the high word of an individual Steam id right after it
// (the key the search looks for), the persona name and presence pointers,
// the presence time, and words that must hold small or zero values. The
// other fields say nothing the panel uses; they only tell a record from
// bytes that happen to hold the key.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/friends/friends_status.h"
#include "reader/memory/memory_read.h"
#include "reader/memory_scans/scan_region.h"

namespace qm::reader {

inline constexpr std::uint32_t kFriendRecordKey = 0x01100001;
inline constexpr std::size_t kFriendRecordSize = 56;
inline constexpr std::uint32_t kFriendAccountMin = 1'000'000;
inline constexpr std::uint32_t kFriendAccountMax = 2'099'999'999;
inline constexpr std::uint32_t kFriendTimeMin = 1'700'000'000;
inline constexpr std::uint32_t kFriendTimeMax = 2'999'999'999;
inline constexpr std::uint64_t kFriendPointerMin = 0x10000;
inline constexpr std::uint64_t kFriendPointerEnd = 0x7FFF00000000;
inline constexpr std::size_t kPersonaNameRead = 64;
inline constexpr std::size_t kPresenceTextRead = 96;
inline constexpr std::uint64_t kFriendsChunk = 1u << 20;
inline constexpr std::uint64_t kFriendsChunkOverlap = 64;
// A list longer than this is no friends list: reading stops there.
inline constexpr std::size_t kFriendCandidatesMax = 1024;

using FriendEntryMap = std::map<std::uint32_t, FriendScanEntry>;

// Puts `entry` under its account id; the entry it replaced, if any.
std::optional<FriendScanEntry> friend_entry_insert(FriendEntryMap& entries, FriendScanEntry entry);

// Merges one more record of an account: the later presence time wins; on
// equal times a stored active entry stays against an inactive one, and
// otherwise the newer record wins.
void friend_entry_merge(FriendEntryMap& entries, FriendScanEntry entry);

// The entry of the record at `record` (its 56 bytes in `bytes`), or nothing
// when a check fails, the record is the local account's, or a text cannot
// be read or is not one the panel shows.
std::optional<FriendScanEntry> friend_record_read(MemoryRead& memory, std::span<const std::uint8_t> bytes,
                                                  std::uint32_t local_account_id);

struct FriendsRead {
  std::vector<FriendScanEntry> entries;       // one per account id
  std::vector<std::uint64_t> record_addresses;  // every record accepted, in the order found
};

// Called after every chunk read whole, with its address and length.
using FriendsChunkHook = std::function<void(std::uint64_t address, std::size_t length)>;

// Reads `regions` in 1 MiB chunks overlapping by 64 bytes. Stops between
// chunks once a priority scan is pending, and after 1024 accepted records;
// what was accepted until then stands. Nothing when no record was accepted.
std::optional<FriendsRead> friends_entries_read(MemoryRead& memory, std::span<const ScanRegion> regions,
                                                std::uint32_t local_account_id,
                                                const FriendsChunkHook& after_chunk = {});

}  // namespace qm::reader
