#pragma once
// The game's resident cache of match-metadata replies, read from the
// address a salts scan recorded for its header (the scan memory's salts
// cache anchor): a count word at +20 (its top bit a flag, not part of the
// count) and the element block at +24; element i lies at block + 16 + 32 i,
// its match id first and the address of its value holder after it.
#include <cstdint>
#include <optional>
#include <vector>

#include "reader/memory_scans/salts_record.h"

namespace qm::reader {

class ScanMemory;

struct SaltsCacheHeader {
  std::uint32_t count = 0;  // the low 31 bits of the count word
  std::uint64_t block = 0;
  bool operator==(const SaltsCacheHeader&) const = default;
};

// One element: the match id and the reply its holder leads to.
struct SaltsCacheElement {
  std::uint64_t match_id = 0;
  SaltsRecord reply;
};

// Where the salts cache's header lies, 0 while no scan has found it.
std::uint64_t salts_cache_anchor_get(const ScanMemory& scans);
// Forgets it, so the next scan that comes across the cache records it anew.
void salts_cache_anchor_forget(ScanMemory& scans);

// Both header words in one read through a handle of its own; nothing when
// the game cannot be opened or they cannot be read.
std::optional<SaltsCacheHeader> salts_cache_header_read(std::uint32_t pid, std::uint64_t anchor);

// The elements whose reply could be read, in element order, through a
// handle of its own; empty when the game, the reply offsets or the header
// cannot be read, the block is 0 or the count lies outside 1 to `count_max`.
std::vector<SaltsCacheElement> salts_cache_elements_read(ScanMemory& scans, std::uint32_t pid,
                                                         std::uint64_t client_base, std::uint64_t anchor,
                                                         std::uint32_t count_max);

}  // namespace qm::reader
