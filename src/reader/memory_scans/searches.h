#pragma once
// The searches built on the scan engine: resident MatchInfo objects, objects
// holding an account id beside a vtable of client.dll, and the words that
// point at given addresses.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "reader/memory/memory_read.h"
#include "reader/reflect_live/overlay.h"
#include "reader/memory_scans/game_scans.h"
#include "reader/memory_scans/scan_region.h"
#include "util/result.h"

namespace qm::reader {

class ScanMemory;

inline constexpr std::uint64_t kScoreboardIdMin = 10'000'000;
inline constexpr std::uint64_t kScoreboardIdMax = 499'999'999;
// The high half of a 64-bit Steam id: an account id followed by it is the
// id's low half, not an account field.
inline constexpr std::uint32_t kSteamIdHigh = 0x01100001;
inline constexpr std::uint32_t kPointerVectorMax = 64;

// MatchInfo objects of any plausible match id, the first hit of each id.
Result<std::vector<ScoreboardHit>> scoreboard_scan(const ReflectionOverlay& live, MemoryRead& memory,
                                                   std::span<const ScanRegion> regions);
// The same over the game: region_scan_scoreboard (game_scans.h).

// Plausible MatchInfo objects of one match, without repeats.
std::vector<std::uint64_t> region_scan_objects(const ReflectionOverlay& live, MemoryRead& memory,
                                               std::span<const ScanRegion> regions, std::uint64_t match_id);

// The anchor key of an object scan: "so:" and the offsets ascending in hex.
std::string object_scan_anchor_key(std::span<const std::uint64_t> offsets);
// Objects whose first word lies in `image` and which hold `value` at one of
// `offsets`: one list per offset, in the caller's order, each address once.
Result<std::vector<std::vector<std::uint64_t>>> object_scan(MemoryRead& memory, std::span<const ScanRegion> regions,
                                                            ImageRange image, std::uint32_t value,
                                                            std::span<const std::uint64_t> offsets);
// The same over the game: the anchored regions first, and when some offset
// found nothing there, everything (storing the regions of what was found as
// the new anchor).
Result<std::vector<std::vector<std::uint64_t>>> object_scan_by_vtable(ScanMemory& scans, std::uint32_t pid,
                                                                      std::uint64_t client_base, std::uint32_t value,
                                                                      std::span<const std::uint64_t> offsets);

// Addresses of aligned words holding one of `targets`; a word inside the
// bytes two chunks share is reported by both.
std::vector<std::uint64_t> region_scan_pointer_refs(MemoryRead& memory, std::span<const ScanRegion> regions,
                                                    const std::unordered_set<std::uint64_t>& targets);

// A small vector of the game: a u32 count at `address` (at most 64) and the
// element pointer 8 bytes after it; elements of `width` 4 or 8 bytes.
std::vector<std::uint64_t> pointer_vector_read(MemoryRead& memory, std::uint64_t address, unsigned width);

}  // namespace qm::reader
