#pragma once
// A static perfect-hash map for keys known at build time: a keyed 64-bit
// hash picks a bucket, the bucket's displacement pair picks the slot. The
// generator of the asset table builds the layout once; lookups cost one
// hash, one multiply and one key comparison.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::context {

struct PhfDisplacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

struct PhfHashes {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

PhfHashes phf_hash(std::string_view key, std::uint64_t seed);

// The slot of a key among `slot_count` slots.
std::uint32_t phf_slot(const PhfHashes& hashes, std::span<const PhfDisplacement> displacements,
                       std::uint32_t slot_count);

struct PhfLayout {
  std::uint64_t seed = 0;
  std::vector<PhfDisplacement> displacements;
  // slot -> index of the key in the input
  std::vector<std::uint32_t> slot_to_key;
};

// Fails only for duplicate keys.
Result<PhfLayout> phf_build(std::span<const std::string_view> keys);

}  // namespace qm::context
