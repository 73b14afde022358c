/*
 * Searches the game's memory for a match id and for the header that points to the array around a
 * known node. The id search tests each occurrence as a match info object and as a cache node. The
 * anchor search goes the other way, looking for a pointer and count that cover the node and then
 * sampling the array behind them. The region_scan functions open the process and settle the
 * offsets before they start either scan.
 */
#include "reader/memory_scans/salts_scans.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/scan_memory.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kNodeSize = 32;
// The last node start within this distance is 31968 = 999 * 32, the last index that kNodeCountMax
// allows.
constexpr std::uint64_t kNodeSpanMax = 31999;
constexpr std::uint32_t kNodeCountMax = 1000;
constexpr std::size_t kNodesChecked = 6;

struct MatchSaltsHit {
  bool match_info = false;  // else a salts hit
  std::uint64_t address = 0;
  SaltsRecord record;
};

// Whether the nodes from `array` (of `count`) read as a salts cache: some
// usable record of a plausible match, and no metadata salt shared by two
// matches.
bool nodes_hold_up(MemoryRead& memory, std::uint64_t array, std::uint32_t count, const SaltsOffsets& offsets,
                   ImageRange image) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> seen;
  for (std::uint64_t k = 0; k < std::min<std::uint64_t>(count, kNodesChecked); ++k) {
    const std::uint64_t field = array + kNodeSize * k + 16;
    auto record = salts_node_read(memory, field, offsets, image);
    if (!record) continue;
    auto id = memory.read_u64(field);
    // This is stricter than salts_usable: cluster and metadata salt must both be set, because the
    // record serves here as evidence that the array is a cache.
    if (record->cluster == 0 || record->metadata_salt == 0 || record->result != 1 || !id || *id < 1'000'000 ||
        *id > 500'000'000)
      continue;
    seen.emplace_back(*id, record->metadata_salt);
  }
  // An array is turned down when none of its first six nodes qualifies, even if later ones would.
  if (seen.empty()) return false;
  for (std::size_t a = 0; a < seen.size(); ++a) {
    for (std::size_t b = a + 1; b < seen.size(); ++b) {
      // The same id may appear twice with the same salt; only two different ids sharing one salt
      // count against the array.
      if (seen[a].first != seen[b].first && seen[a].second == seen[b].second) return false;
    }
  }
  return true;
}

}  // namespace

MatchSaltsFound match_salts_scan(const ReflectionOverlay& live, MemoryRead& memory, std::span<const ScanRegion> regions,
                                 std::uint64_t match_id, const SaltsOffsets& offsets, ImageRange image) {
  std::uint8_t needle[8];
  std::memcpy(needle, &match_id, 8);
  auto hits = region_scan_fanout<MatchSaltsHit>(
      memory, regions, [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<MatchSaltsHit>& out) {
        // Occurrences need not be aligned. One that crosses a chunk border lies whole in the next
        // chunk, as 8 bytes fit in the 32-byte overlap, but one inside the overlap is reported
        // twice.
        needle_positions(chunk, needle, 8, [&](std::size_t at) {
          const std::uint64_t h = address + at;
          // The first test keeps the subtraction from wrapping below 0. The salts test that
          // follows runs either way, so one occurrence can yield both kinds of hit.
          if (h > kMatchInfoMatchId - 1 &&
              match_info_plausible_in_chunk(live, memory, chunk, at, h - kMatchInfoMatchId))
            out.push_back({true, h - kMatchInfoMatchId, {}});
          if (auto record = salts_node_read(memory, h, offsets, image)) out.push_back({false, h, *record});
        });
      });
  MatchSaltsFound found;
  if (!hits) return found;
  for (const MatchSaltsHit& hit : *hits) {
    if (hit.match_info) {
      // Drops the repeats that come from the chunk overlap.
      if (std::find(found.match_infos.begin(), found.match_infos.end(), hit.address) == found.match_infos.end())
        found.match_infos.push_back(hit.address);
    } else if (!found.salts && salts_usable(hit.record)) {
      // The first usable record in merged order wins. That order follows the workers' lists, so it
      // need not be the lowest address. The node starts 16 bytes before its id.
      found.salts = SaltsHit{hit.record, hit.address >= 16 ? hit.address - 16 : 0};
    }
  }
  return found;
}

std::optional<std::uint64_t> salts_anchor_scan(MemoryRead& memory, std::span<const ScanRegion> regions,
                                               std::uint64_t node, const SaltsOffsets& offsets, ImageRange image) {
  auto anchors = region_scan_fanout<std::uint64_t>(
      memory, regions, [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<std::uint64_t>& out) {
        // Starts at the first 8-aligned address: a chunk at an address ending in 4 modulo 8 starts
        // at 4, an aligned one at 0.
        for (std::size_t at = (8 - address % 8) % 8; at + 8 <= chunk.size(); at += 8) {
          const std::uint64_t v = address + at;
          std::uint64_t p;
          std::memcpy(&p, chunk.data() + at, 8);
          // `node < p` must come first, or node - p would wrap. `v < 24` protects v - 4 and v - 24
          // below.
          if (node < p || (node - p) % kNodeSize != 0 || node - p > kNodeSpanMax || p % 8 != 0 || v < 24) continue;
          auto raw = memory.read_i32(v - 4);
          if (!raw) continue;
          const std::uint32_t count = static_cast<std::uint32_t>(*raw) & 0x7FFFFFFF;
          // The node must be one of the counted elements: with node = p + 64 its index is 2, so
          // the count must be at least 3.
          if (count < 1 || count > kNodeCountMax || (node - p) / kNodeSize >= count) continue;
          // The chunk is a copy and the game keeps running, so the pointer is read again to see
          // that it still stands beside the count just read.
          auto again = memory.read_u64(v);
          if (!again || *again != p) continue;
          // The anchor lies 24 below the pointer, which puts the count at +20 and the pointer at
          // +24, as the cache reader expects.
          if (nodes_hold_up(memory, p, count, offsets, image)) out.push_back(v - 24);
        }
      });
  if (!anchors || anchors->empty()) return std::nullopt;
  return anchors->front();
}

MatchSaltsFound region_scan_salts_validated(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                            std::uint64_t match_id) {
  // An id of 0 would match every stretch of zero bytes.
  if (match_id == 0) return {};
  auto process = scan_process_open(pid);
  if (!process) return {};
  const ImageRange image = scans.client_image(client_base);
  auto offsets = salts_response_read(process->memory, image, scans.salts_offsets);
  if (!offsets) return {};
  return match_salts_scan(scans.overlay, process->memory, process->regions, match_id, *offsets, image);
}

std::optional<std::uint64_t> region_scan_salts(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                               std::uint64_t node) {
  // This also stops the node value 0 that match_salts_scan gives when a hit lies too low to have a
  // node address.
  if (node <= 0x10000) return std::nullopt;
  auto process = scan_process_open(pid);
  if (!process) return std::nullopt;
  const ImageRange image = scans.client_image(client_base);
  auto offsets = salts_response_read(process->memory, image, scans.salts_offsets);
  if (!offsets) return std::nullopt;
  return salts_anchor_scan(process->memory, process->regions, node, *offsets, image);
}

std::optional<SaltsRecord> region_scan_salts_resolve(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base,
                                                     std::uint64_t match_id) {
  MatchSaltsFound found = region_scan_salts_validated(scans, pid, client_base, match_id);
  if (!found.salts) return std::nullopt;
  return found.salts->record;
}

}  // namespace qm::reader
