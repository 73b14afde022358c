/*
 * Searches the scan regions for values that betray an object and checks each candidate before
 * reporting it. Every region search hands a per-chunk visitor to region_scan_fanout, which gathers
 * the hits; the visitor compares bytes already in the buffer first and looks at the object only
 * after a match. The searches that take a ScanMemory open the process themselves and store the
 * regions of their finds as anchors. object_scan_by_vtable also reads its anchor back, to try a
 * small scan before a full one.
 */
#include "reader/memory_scans/searches.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/scan_engine.h"
#include "reader/memory_scans/scan_memory.h"

namespace qm::reader {
namespace {

std::uint64_t load_u64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

std::uint32_t load_u32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Every 8-byte-aligned address of the chunk whose eight bytes lie in it.
template <typename Visit>
void aligned_words(std::span<const std::uint8_t> chunk, std::uint64_t address, Visit&& visit) {
  // Bytes to skip up to the first aligned address: an address ending in 5 skips 3. The outer
  // remainder turns the 8 of an already aligned address into 0.
  std::size_t at = (8 - address % 8) % 8;
  for (; at + 8 <= chunk.size(); at += 8) visit(address + at, load_u64(chunk.data() + at));
}

// Keeps the first of equal items and the order of the rest, which sorting would lose. Each item is
// compared with all kept ones, so the cost grows with the square of the distinct items.
template <typename T>
void drop_repeats(std::vector<T>& items) {
  std::vector<T> kept;
  for (T& item : items) {
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

// `offset_index` is the position in the caller's `offsets`, not the offset itself, so that hits
// can be sorted into lists afterwards.
struct ObjectHit {
  std::size_t offset_index = 0;
  std::uint64_t object = 0;
};

// Makes a list for every offset even without hits; none_empty depends on that to notice an offset
// that found nothing. Every `offset_index` must be below `offsets`.
std::vector<std::vector<std::uint64_t>> group_objects(const std::vector<ObjectHit>& hits, std::size_t offsets) {
  std::vector<std::vector<std::uint64_t>> lists(offsets);
  for (const ObjectHit& hit : hits) lists[hit.offset_index].push_back(hit.object);
  for (auto& list : lists) drop_repeats(list);
  return lists;
}

bool none_empty(const std::vector<std::vector<std::uint64_t>>& lists) {
  return std::none_of(lists.begin(), lists.end(), [](const auto& l) { return l.empty(); });
}

}  // namespace

Result<std::vector<ScoreboardHit>> scoreboard_scan(const ReflectionOverlay& live, MemoryRead& memory,
                                                   std::span<const ScanRegion> regions) {
  auto hits = TRY(region_scan_fanout<ScoreboardHit>(
      memory, regions, [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<ScoreboardHit>& out) {
        // A word here is a possible match id, so the object would start kMatchInfoMatchId bytes
        // before it. An address below that offset is turned away first, because the unsigned
        // subtraction would wrap.
        aligned_words(chunk, address, [&](std::uint64_t at, std::uint64_t value) {
          // The cheap test on the buffer first; the object is read only then.
          if (at < kMatchInfoMatchId || value < kScoreboardIdMin || value > kScoreboardIdMax) return;
          if (match_info_plausible_in_chunk(live, memory, chunk, at - address, at - kMatchInfoMatchId))
            out.push_back({value, at - kMatchInfoMatchId});
        });
      }));
  std::vector<ScoreboardHit> kept;
  // Two objects of the same match count as repeats here even at different addresses; the one
  // earlier in the hit list stays.
  for (const ScoreboardHit& hit : hits) {
    if (std::none_of(kept.begin(), kept.end(), [&](const ScoreboardHit& k) { return k.match_id == hit.match_id; }))
      kept.push_back(hit);
  }
  return kept;
}

Result<std::vector<ScoreboardHit>> region_scan_scoreboard(ScanMemory& scans, std::uint32_t pid) {
  ScanProcess process = TRY(scan_process_open(pid));
  std::vector<ScoreboardHit> hits = TRY(scoreboard_scan(scans.overlay, process.memory, process.regions));
  std::vector<std::uint64_t> objects;
  for (const ScoreboardHit& hit : hits) objects.push_back(hit.object);
  // Stored after each successful scan, also when `objects` is empty. A failed scan returns before
  // this and leaves the anchor as it was.
  scans.anchors.put("matches", anchor_regions_of(process.regions, objects));
  return hits;
}

std::vector<std::uint64_t> region_scan_objects(const ReflectionOverlay& live, MemoryRead& memory,
                                               std::span<const ScanRegion> regions, std::uint64_t match_id) {
  std::uint8_t needle[8];
  std::memcpy(needle, &match_id, 8);
  auto hits = region_scan_fanout<std::uint64_t>(
      memory, regions, [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<std::uint64_t>& out) {
        // The id counts only at an 8-byte-aligned address, and only where an object start can lie
        // before it without the subtraction wrapping below zero.
        needle_positions(chunk, needle, 8, [&](std::size_t at) {
          const std::uint64_t h = address + at;
          if (h % 8 != 0 || h < kMatchInfoMatchId) return;
          if (match_info_plausible_in_chunk(live, memory, chunk, at, h - kMatchInfoMatchId))
            out.push_back(h - kMatchInfoMatchId);
        });
      });
  // A failed worker leaves the caller without objects, its fallback case.
  if (!hits) return {};
  // Overlapping windows can report one object twice; unlike scoreboard_scan, different objects of
  // the same match are all kept.
  drop_repeats(*hits);
  return std::move(*hits);
}

// Sorting gives the same offsets one key in whatever order they come: {0x30, 0x18} and {0x18,
// 0x30} both make "so:18,30". The key holds neither the value nor the image, so searches that
// differ only in those share an anchor.
std::string object_scan_anchor_key(std::span<const std::uint64_t> offsets) {
  std::vector<std::uint64_t> sorted(offsets.begin(), offsets.end());
  std::sort(sorted.begin(), sorted.end());
  return fmt::format("so:{:x}", fmt::join(sorted, ","));
}

Result<std::vector<std::vector<std::uint64_t>>> object_scan(MemoryRead& memory, std::span<const ScanRegion> regions,
                                                            ImageRange image, std::uint32_t value,
                                                            std::span<const std::uint64_t> offsets) {
  std::uint8_t needle[4];
  std::memcpy(needle, &value, 4);
  auto hits = TRY(region_scan_fanout<ObjectHit>(
      memory, regions, [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<ObjectHit>& out) {
        needle_positions(chunk, needle, 4, [&](std::size_t at) {
          const std::uint64_t a = address + at;
          if (a % 4 != 0) return;
          // Followed by this word, the value is the low half of a 64-bit Steam id. The length test
          // comes first so that the load stays inside the chunk.
          if (at + 8 <= chunk.size() && load_u32(chunk.data() + at + 4) == kSteamIdHigh) return;
          for (std::size_t i = 0; i < offsets.size(); ++i) {
            // Objects start at 8-byte-aligned addresses. A value at 0x1014 with offset 0x14 gives
            // the object 0x1000; with offset 0x10 it would give 0x1004, which is dropped. One
            // value can yield a hit for several offsets.
            if (a < offsets[i] || (a - offsets[i]) % 8 != 0) continue;
            const std::uint64_t object = a - offsets[i];
            // An unreadable first word counts as 0, which lies outside any image that starts above
            // address 0.
            if (image.contains(memory.read_u64(object).value_or(0))) out.push_back({i, object});
          }
        });
      }));
  return group_objects(hits, offsets.size());
}

Result<std::vector<std::vector<std::uint64_t>>> object_scan_by_vtable(ScanMemory& scans, std::uint32_t pid,
                                                                      std::uint64_t client_base, std::uint32_t value,
                                                                      std::span<const std::uint64_t> offsets) {
  const std::string key = object_scan_anchor_key(offsets);
  const ImageRange image = scans.client_image(client_base);
  const std::vector<ScanRegion> anchor = scans.anchors.get(key);
  // The anchored try is only a shortcut: a failed open, a failed scan or an empty list for any
  // offset falls through to the full scan, and its error is not returned. When it succeeds, the
  // stored anchor stays unchanged.
  if (!anchor.empty()) {
    if (auto memory = game_process_open_for_read(pid)) {
      // Only when every kind of object is where it was: an object that
      // moved out of the anchored regions is looked for everywhere.
      auto lists = object_scan(*memory, anchor, image, value, offsets);
      if (lists && none_empty(*lists)) return lists;
    }
  }
  ScanProcess process = TRY(scan_process_open(pid));
  auto lists = TRY(object_scan(process.memory, process.regions, image, value, offsets));
  std::vector<std::uint64_t> objects;
  for (const auto& list : lists) objects.insert(objects.end(), list.begin(), list.end());
  // One anchor covers the objects of all offsets together, since the next anchored try must find
  // every kind in it.
  scans.anchors.put(key, anchor_regions_of(process.regions, objects));
  return lists;
}

std::vector<std::uint64_t> region_scan_pointer_refs(MemoryRead& memory, std::span<const ScanRegion> regions,
                                                    const std::unordered_set<std::uint64_t>& targets) {
  // Without targets no word can match, so the regions are not read at all.
  if (targets.empty()) return {};
  auto hits = region_scan_fanout<std::uint64_t>(
      memory, regions, [&](std::span<const std::uint8_t> chunk, std::uint64_t address, std::vector<std::uint64_t>& out) {
        aligned_words(chunk, address, [&](std::uint64_t at, std::uint64_t word) {
          if (targets.contains(word)) out.push_back(at);
        });
      });
  // A failed scan looks the same to the caller as one that found no references.
  return hits ? std::move(*hits) : std::vector<std::uint64_t>{};
}

// A count above kPointerVectorMax means that this is no such vector, and nothing is read from it.
// The pointer sits at +8, leaving four bytes after the count unread. Any width other than 4 is
// read as 8.
std::vector<std::uint64_t> pointer_vector_read(MemoryRead& memory, std::uint64_t address, unsigned width) {
  if (address == 0) return {};
  auto count = memory.read_u32(address);
  if (!count || *count > kPointerVectorMax) return {};
  auto elements = memory.read_u64(address + 8);
  if (!elements || *elements == 0 || *count == 0) return {};
  std::vector<std::uint64_t> out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (width == 4) {
      // An unreadable element becomes 0 instead of being skipped, so positions in the result match
      // those in the game's vector.
      out.push_back(memory.read_u32(*elements + 4ull * i).value_or(0));
    } else {
      out.push_back(memory.read_u64(*elements + 8ull * i).value_or(0));
    }
  }
  return out;
}

}  // namespace qm::reader
