#pragma once
// The game's resident cache of match-metadata replies, read from the
// address a salts scan recorded for its header: a count word at +20 (its
// top bit a flag, not part of the count) and the element block at +24;
// element i lies at block + 16 + 32 i, its match id first and the address
// of its value holder after it.
#include <cstdint>
#include <optional>
#include <vector>

#include "matches/enrichment_events.h"
#include "reader/memory_scans/salts_cache.h"

namespace qm::poller {

inline constexpr std::uint64_t kSaltsCacheMatchIdMin = 1'000'000;
inline constexpr std::uint64_t kSaltsCacheMatchIdMax = 500'000'000;
inline constexpr std::uint32_t kSaltsCacheCountMax = 1000;

using reader::SaltsCacheHeader;

// One kept element: a match with a successful reply, a cluster and a salt.
struct SaltsCacheEntry {
  std::uint64_t match_id = 0;
  matches::MatchSalts salts;
};

// The kept elements in element order, read through a handle of its own;
// empty when the game, the reply offsets or the header cannot be read or
// the count lies outside 1 to 1000. Nothing ("bogus") when one metadata
// salt stands under two match ids: then the address is no salts cache.
std::optional<std::vector<SaltsCacheEntry>> salts_cache_poll(reader::ScanMemory& scans, std::uint32_t pid,
                                                             std::uint64_t client_base, std::uint64_t anchor);

}  // namespace qm::poller
