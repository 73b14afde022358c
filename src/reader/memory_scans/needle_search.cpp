/*
 * Finds the first place of a byte sequence in a buffer at or after a given start; the buffer's
 * size means not found. On x86-64 the needle's first two bytes are compared at 32 or 16 starts at
 * once, and memcmp confirms the starts where both agree. The block searches advance `from` by
 * reference, so each step goes on where the last one stopped, and memmem finishes the rest.
 */
#include "reader/memory_scans/needle_search.h"

#include <string.h>

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qm::reader {
namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The start among the set bits of `mask` (starts `from` + bit) where the
// needle's bytes after its first two agree, or kNotFound.
inline std::size_t confirm(const std::uint8_t* data, std::size_t from, unsigned mask,
                           std::span<const std::uint8_t> needle) {
  while (mask != 0) {
    const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(mask));
    // A needle of two bytes compares nothing here and is confirmed at once.
    if (std::memcmp(data + at + 2, needle.data() + 2, needle.size() - 2) == 0) return at;
    // Clears the lowest set bit, so starts are tried in ascending order and the first match wins.
    mask &= mask - 1;
  }
  return kNotFound;
}

#if defined(__x86_64__)
// Both scan `from` onwards in blocks of starts while the needle fits after
// the block's last start, and leave `from` at the first start not examined.
std::size_t find_blocks_sse2(const std::uint8_t* data, std::size_t size, std::size_t& from,
                             std::span<const std::uint8_t> needle) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i second = _mm_set1_epi8(static_cast<char>(needle[1]));
  // The block's last start is from + 15 and needs room for the whole needle: with 4 bytes, 19 must
  // remain. As the needle has at least 2 bytes, the load at from + 1 stays inside too.
  for (; size - from >= 15 + needle.size(); from += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
    if (mask != 0) {
      if (std::size_t at = confirm(data, from, mask, needle); at != kNotFound) return at;
    }
  }
  return kNotFound;
}

// Compiled for AVX2 whatever the build targets, so it may run only when kHasAvx2 is true.
__attribute__((target("avx2"))) std::size_t find_blocks_avx2(const std::uint8_t* data, std::size_t size,
                                                              std::size_t& from,
                                                              std::span<const std::uint8_t> needle) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[0]));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(needle[1]));
  for (; size - from >= 31 + needle.size(); from += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + from + 1));
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
    if (mask != 0) {
      if (std::size_t at = confirm(data, from, mask, needle); at != kNotFound) return at;
    }
  }
  return kNotFound;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

std::size_t needle_find(std::span<const std::uint8_t> haystack, std::size_t from, std::span<const std::uint8_t> needle) {
  const std::size_t size = haystack.size();
  const std::size_t length = needle.size();
  // `from > size` is tested before the subtraction, which would otherwise wrap.
  if (length == 0 || from > size || size - from < length) return size;
  const std::uint8_t* const data = haystack.data();
#if defined(__x86_64__)
  if (length >= 2) {
    std::size_t at = kHasAvx2 ? find_blocks_avx2(data, size, from, needle) : kNotFound;
    // Takes up where the wider blocks stopped, or does all the block work without AVX2.
    if (at == kNotFound) at = find_blocks_sse2(data, size, from, needle);
    if (at != kNotFound) return at;
    // The blocks may have used up every start: size 19 and a needle of 4 leave `from` at 16 with 3
    // bytes.
    if (size - from < length) return size;
  }
#endif
  // The last few starts, or a needle of one byte.
  const void* found = ::memmem(data + from, size - from, needle.data(), length);
  return found == nullptr ? size : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
}

}  // namespace qm::reader
