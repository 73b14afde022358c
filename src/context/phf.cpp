/*
 * Builds and reads a minimal perfect hash: n distinct keys fill exactly n slots. phf_build hashes
 * the keys under a seed, groups them into buckets and searches one displacement pair per bucket,
 * moving on to the next seed when a bucket finds none. A lookup must repeat phf_hash with the
 * stored seed, then phf_slot with the same displacements and slot count.
 */
#include "context/phf.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace qm::context {
namespace {

// Five keys a bucket on average keeps the displacement search short.
constexpr std::uint32_t kKeysPerBucket = 5;

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

PhfHashes phf_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  std::uint64_t a = mix(h);
  std::uint64_t b = mix(a ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

std::uint32_t phf_slot(const PhfHashes& hashes, std::span<const PhfDisplacement> displacements,
                       std::uint32_t slot_count) {
  // Needs at least one displacement and one slot, as both counts are divisors; the layout built
  // from zero keys has neither.
  const PhfDisplacement& d = displacements[hashes.g % displacements.size()];
  // With d1 = 2, d2 = 3, f1 = 4 and f2 = 5 the sum is 3 + 8 + 5 = 16, which is slot 6 of 10.
  std::uint32_t mixed = d.d2 + hashes.f1 * d.d1 + hashes.f2;  // wraps on purpose
  return mixed % slot_count;
}

Result<PhfLayout> phf_build(std::span<const std::string_view> keys) {
  std::set<std::string_view> distinct(keys.begin(), keys.end());
  // Equal keys hash alike under every seed, so the search below would never end.
  if (distinct.size() != keys.size()) return Err("duplicate key in perfect-hash input");
  PhfLayout layout;
  auto n = static_cast<std::uint32_t>(keys.size());
  if (n == 0) return layout;
  std::uint32_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;

  for (std::uint64_t seed = 1;; ++seed) {
    std::vector<PhfHashes> hashes;
    hashes.reserve(n);
    for (auto key : keys) hashes.push_back(phf_hash(key, seed));
    std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
    for (std::uint32_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
    std::vector<std::uint32_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Large buckets go first, while most slots are free. Ties stay in index order, so equal input
    // gives an equal layout.
    std::stable_sort(order.begin(), order.end(),
                     [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

    layout.seed = seed;
    layout.displacements.assign(bucket_count, {});
    layout.slot_to_key.assign(n, UINT32_MAX);
    std::vector<std::uint32_t> taken_in_try(n, 0);
    std::uint32_t generation = 0;
    bool ok = true;
    for (auto bucket : order) {
      if (buckets[bucket].empty()) continue;
      bool placed = false;
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          ++generation;
          layout.displacements[bucket] = {d1, d2};
          bool fits = true;
          for (auto key : buckets[bucket]) {
            auto slot = phf_slot(hashes[key], layout.displacements, n);
            // Refused when an earlier bucket owns the slot or a key of this bucket took it in this
            // same try; the generation number spares clearing the marks between tries.
            if (layout.slot_to_key[slot] != UINT32_MAX || taken_in_try[slot] == generation) {
              fits = false;
              break;
            }
            taken_in_try[slot] = generation;
          }
          if (!fits) continue;
          for (auto key : buckets[bucket]) layout.slot_to_key[phf_slot(hashes[key], layout.displacements, n)] = key;
          placed = true;
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (ok) return layout;
  }
}

}  // namespace qm::context
