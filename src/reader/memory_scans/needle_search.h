#pragma once
// The substring search of the scans. memmem slows down on memory full of
// zero bytes, which the game's heap is, so the search first compares the
// needle's first two bytes at many places at once and checks the rest only
// where both agree; it finds the same leftmost occurrences as memmem.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::reader {

// The first position at or after `from` where `needle` (not empty) starts
// in `haystack`, or haystack.size() when there is none.
std::size_t needle_find(std::span<const std::uint8_t> haystack, std::size_t from, std::span<const std::uint8_t> needle);

template <typename Visit>
void needle_positions(std::span<const std::uint8_t> chunk, std::span<const std::uint8_t> needle, std::size_t step,
                      Visit&& visit) {
  if (needle.empty()) return;
  std::size_t from = 0;
  while (from + needle.size() <= chunk.size()) {
    const std::size_t at = needle_find(chunk, from, needle);
    if (at >= chunk.size()) return;
    visit(at);
    from = at + step;
  }
}

}  // namespace qm::reader
