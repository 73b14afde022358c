/*
 * Runs one friends scan under the scan gate and reports how it ended. friends_status_scan tries
 * the remembered windows first and, only when they yield no record and a full sweep was asked for,
 * reads the regions that friends_regions_select keeps. A sweep that finds records stores the
 * windows friends_anchor_windows draws around them, and the next call's anchored read starts from
 * those. Both reads open the game process for themselves.
 */
#include "reader/friends/friends_scan.h"

#include <algorithm>

#include "platform/proc_info.h"
#include "reader/memory/process_memory.h"
#include "reader/memory_scans/anchor_store.h"
#include "reader/memory_scans/scan_gate.h"
#include "reader/memory_scans/scan_memory.h"

namespace qm::reader {
namespace {

using Kind = FriendsScanOutcome::Kind;

std::optional<FriendsRead> anchored_read(const ScanAnchors& anchors, std::uint32_t pid, std::uint32_t account_id,
                                         const FriendsChunkHook& after_chunk) {
  const std::vector<ScanRegion> regions = anchors.get(kFriendsAnchorKind);
  if (regions.empty()) return std::nullopt;
  ReadResult<ProcessMemory> memory = game_process_open_for_read(pid);
  if (!memory) return std::nullopt;
  return friends_entries_read(*memory, regions, account_id, after_chunk);
}

FriendsScanOutcome full_sweep_read(ScanAnchors& anchors, std::uint32_t pid, std::uint32_t account_id,
                                   const FriendsChunkHook& after_chunk) {
  ReadResult<ProcessMemory> memory = game_process_open_for_read(pid);
  if (!memory) return {Kind::Busy, {}};
  auto mappings = platform::process_mappings_read(pid);
  if (!mappings) return {Kind::Busy, {}};
  const std::vector<ScanRegion> regions = friends_regions_select(*mappings, pe_image_spans(*memory, *mappings));
  std::optional<FriendsRead> read = friends_entries_read(*memory, regions, account_id, after_chunk);
  // An empty result while a priority scan is pending may come from a sweep cut short, so it counts
  // as Busy rather than as no friends found.
  if (!read) return {scan_gate_pending() != 0 ? Kind::Busy : Kind::NotFound, {}};
  // Only a sweep with records gets here, so a fruitless one leaves the earlier windows in place.
  anchors.put(kFriendsAnchorKind, friends_anchor_windows(regions, read->record_addresses));
  return {Kind::Found, std::move(read->entries)};
}

}  // namespace

std::vector<ScanRegion> friends_regions_select(std::span<const platform::Mapping> mappings,
                                               std::span<const ImageSpan> images) {
  std::vector<ScanRegion> out;
  for (const platform::Mapping& m : mappings) {
    if (!m.readable || mapping_is_image(m, images)) continue;
    scan_windows_add(m.start, m.end, kFriendsWindowMax, kFriendsChunkOverlap, out);
  }
  return out;
}

std::vector<ScanRegion> friends_anchor_windows(std::span<const ScanRegion> regions,
                                               std::span<const std::uint64_t> records) {
  std::vector<ScanRegion> windows;
  for (const ScanRegion& region : regions) {
    std::optional<std::uint64_t> lowest, highest;
    for (std::uint64_t record : records) {
      if (!region.contains(record)) continue;
      // The first record in the region seeds both bounds, so one test of `lowest` below covers
      // both.
      lowest = std::min(lowest.value_or(record), record);
      highest = std::max(highest.value_or(record), record);
    }
    if (!lowest) continue;
    const std::uint64_t region_end = region.base + region.size;
    // The comparison keeps the subtraction from wrapping below zero. With a region from 0x10000000
    // to 0x14000000 and records at 0x10050000 and 0x12000000, the window is clipped to start at
    // 0x10000000 and ends at 0x12100000.
    const std::uint64_t from = std::max(region.base, *lowest > kFriendsAnchorMargin ? *lowest - kFriendsAnchorMargin : 0);
    const std::uint64_t to = std::min(region_end, *highest + kFriendsAnchorMargin);
    windows.push_back({from, to - from});
  }
  return windows;
}

FriendsScanOutcome friends_status_scan(ScanAnchors& anchors, std::uint32_t pid, std::uint32_t account_id,
                                       bool full_sweep, const FriendsChunkHook& after_chunk) {
  if (account_id == 0 || scan_gate_pending() != 0) return {Kind::Busy, {}};
  // The guard must stay a local of this function, so that the gate is held through both reads
  // until the return.
  std::optional<ScanGuard> gate = scan_gate_try_enter(kFriendsScanName);
  if (!gate) return {Kind::Busy, {}};
  // The friends worker's thread stays lowered: it does nothing else that
  // would want its priority back.
  platform::lower_current_thread_priority();

  if (auto read = anchored_read(anchors, pid, account_id, after_chunk)) return {Kind::Found, std::move(read->entries)};
  if (!full_sweep) return {Kind::AnchorMiss, {}};
  return full_sweep_read(anchors, pid, account_id, after_chunk);
}

FriendsScanOutcome friends_status_scan(ScanMemory& scans, std::uint32_t pid, std::uint32_t account_id,
                                       bool full_sweep) {
  return friends_status_scan(scans.anchors, pid, account_id, full_sweep);
}

}  // namespace qm::reader
