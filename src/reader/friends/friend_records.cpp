/*
 * Searches memory regions for the key that follows an account id, checks the bytes around each hit
 * and turns the records that hold into one entry per account. friends_entries_read drives it:
 * friend_record_read tests the fixed fields before following the name and presence pointers, and
 * friend_entry_merge then settles duplicates. The entry map and the list of accepted addresses
 * span all regions of one call, so the candidate cap counts across them.
 */
#include "reader/friends/friend_records.h"

#include <array>
#include <cstring>
#include <memory>

#include "reader/friends/presence_text.h"
#include "reader/memory_scans/needle_search.h"
#include "reader/memory_scans/scan_gate.h"
#include "util/steam_id.h"

namespace qm::reader {
namespace {

bool pointer_in_range(std::uint64_t pointer) { return pointer >= kFriendPointerMin && pointer < kFriendPointerEnd; }

// The fixed fields, in the order that drops most impostors first.
bool record_fields_hold(std::span<const std::uint8_t> r, std::uint32_t local_account_id) {
  auto u32 = [&](std::size_t at) { return value_at<std::uint32_t>(r, at); };
  const std::uint32_t account = u32(0);
  if (account < kFriendAccountMin || account > kFriendAccountMax || account == local_account_id) return false;
  const std::uint32_t time = u32(52);
  if (time < kFriendTimeMin || time > kFriendTimeMax) return false;
  if (u32(48) != 0) return false;
  if (u32(8) > 16 || u32(12) > 16 || u32(24) > 16) return false;
  if (u32(28) != 0) return false;
  return pointer_in_range(value_at<std::uint64_t>(r, 16));
}

// The cleaned presence text: empty for a record without one, nothing when
// the text cannot be read or is not one the panel knows.
std::optional<std::string> presence_read(MemoryRead& memory, std::uint64_t pointer) {
  // Null means no presence and keeps the record, while a non-null pointer out of range rejects it.
  if (pointer == 0) return std::string();
  if (!pointer_in_range(pointer)) return std::nullopt;
  auto text = memory.read_cstr(pointer, kPresenceTextRead);
  if (!text) return std::nullopt;
  return presence_text_recognized(presence_text_clean(std::move(*text)));
}

}  // namespace

std::optional<FriendScanEntry> friend_entry_insert(FriendEntryMap& entries, FriendScanEntry entry) {
  const std::uint32_t account = entry.account_id;
  // try_emplace leaves `entry` unmoved when the account is already there, so it can still be
  // swapped in below.
  auto [it, inserted] = entries.try_emplace(account, std::move(entry));
  if (inserted) return std::nullopt;
  FriendScanEntry replaced = std::exchange(it->second, std::move(entry));
  return replaced;
}

void friend_entry_merge(FriendEntryMap& entries, FriendScanEntry entry) {
  auto it = entries.find(entry.account_id);
  if (it != entries.end()) {
    const FriendScanEntry& stored = it->second;
    // With a stored active entry at time 1'700'000'500, an inactive one at the same time is
    // dropped, but an inactive one at 1'700'000'501 replaces it.
    if (stored.status_time > entry.status_time) return;
    if (stored.status_time == entry.status_time && stored.active && !entry.active) return;
  }
  friend_entry_insert(entries, std::move(entry));
}

std::optional<FriendScanEntry> friend_record_read(MemoryRead& memory, std::span<const std::uint8_t> bytes,
                                                  std::uint32_t local_account_id) {
  if (bytes.size() < kFriendRecordSize || !record_fields_hold(bytes, local_account_id)) return std::nullopt;
  // One byte more than a name may have: a longer name must show as too
  // long, not as its first 64 bytes.
  auto name = memory.read_cstr(value_at<std::uint64_t>(bytes, 16), kPersonaNameRead + 1);
  if (!name) return std::nullopt;
  auto persona = display_text_clean(*name);
  if (!persona) return std::nullopt;
  auto presence = presence_read(memory, value_at<std::uint64_t>(bytes, 32));
  if (!presence) return std::nullopt;

  // Parsed before the text is moved into raw_status; likewise `active` is taken from the kind
  // before that is moved.
  PresenceStatus status = presence_status_parse(*presence);
  FriendScanEntry entry;
  entry.account_id = value_at<std::uint32_t>(bytes, 0);
  entry.steam_id = std::to_string(kSteamId64Base + entry.account_id);
  entry.persona_name = std::move(*persona);
  entry.raw_status = std::move(*presence);
  entry.active = presence_kind_active(status.kind);
  entry.kind = std::move(status.kind);
  entry.hero_name = std::move(status.hero_name);
  entry.minutes = status.minutes;
  entry.status_time = value_at<std::uint32_t>(bytes, 52);
  return entry;
}

std::optional<FriendsRead> friends_entries_read(MemoryRead& memory, std::span<const ScanRegion> regions,
                                                std::uint32_t local_account_id, const FriendsChunkHook& after_chunk) {
  // The key's bytes in little-endian memory order; the assertion stops the build if the constant
  // changes without them.
  constexpr std::array<std::uint8_t, 4> kKey = {0x01, 0x00, 0x10, 0x01};
  static_assert(kFriendRecordKey == 0x01100001);
  FriendEntryMap entries;
  std::vector<std::uint64_t> accepted;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kFriendsChunk);

  auto read_region = [&](const ScanRegion& region) {
    // Records lying whole in the previous chunk were looked at there.
    std::uint64_t examined_until = region.base;
    for (std::uint64_t offset = 0; offset < region.size;) {
      if (scan_gate_pending() != 0) return false;
      const std::uint64_t address = region.base + offset;
      const std::size_t length = std::min(kFriendsChunk, region.size - offset);
      std::span<std::uint8_t> chunk(buffer.get(), length);
      if (!memory.read_into(address, chunk)) {
        offset += kFriendsChunk;
        continue;
      }
      bool full = false;
      needle_positions(chunk, kKey, kKey.size(), [&](std::size_t p) {
        // A hit at p belongs to a record from p - 4 to p + 52. One cut off at the chunk's end is
        // whole in the next, since the 64-byte overlap exceeds the 56-byte record.
        if (full || p < 4 || p + 52 > length) return;
        const std::uint64_t record = address + p - 4;
        // With a first chunk ending at base + 1048576, the next starts at base + 1048512: a record
        // at base + 1048520 ends exactly at the mark and is skipped, while one at base + 1048528
        // was cut off and is read now.
        if (record % 8 != 0 || record + kFriendRecordSize <= examined_until) return;
        auto entry = friend_record_read(memory, std::span<const std::uint8_t>(chunk).subspan(p - 4, kFriendRecordSize),
                                        local_account_id);
        if (!entry) return;
        accepted.push_back(record);
        friend_entry_merge(entries, std::move(*entry));
        // The callback has no way to end the search, so the flag makes it ignore further hits. The
        // cap counts records, duplicates of an account included.
        full = accepted.size() >= kFriendCandidatesMax;
      });
      if (after_chunk) after_chunk(address, length);
      if (full) return false;
      examined_until = address + length;
      // Ends here once the tail is read; otherwise a region of exactly 1 MiB would have its last
      // 64 bytes read again.
      if (offset + length >= region.size) break;
      offset += kFriendsChunk - kFriendsChunkOverlap;
    }
    return true;
  };
  for (const ScanRegion& region : regions) {
    if (!read_region(region)) break;
  }

  if (accepted.empty()) return std::nullopt;
  FriendsRead read;
  read.record_addresses = std::move(accepted);
  for (auto& [account, entry] : entries) read.entries.push_back(std::move(entry));
  return read;
}

}  // namespace qm::reader
