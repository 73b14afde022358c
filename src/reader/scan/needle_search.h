/*
 * Calls visit with the chunk offset of each match found, resuming step bytes after the last one:
 * "aa" in "aaaa" is met at 0, 1 and 2 with step 1, but at 0 and 2 with step 2.
 */
#pragma once
// The substring search of the scans: glibc's memmem over the chunk.
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::reader {

template <typename Visit>
void needle_positions(std::span<const std::uint8_t> chunk, std::span<const std::uint8_t> needle, std::size_t step,
                      Visit&& visit) {
  if (needle.empty()) return;
  std::size_t from = 0;
  while (from + needle.size() <= chunk.size()) {
    const void* found = ::memmem(chunk.data() + from, chunk.size() - from, needle.data(), needle.size());
    if (found == nullptr) return;
    const std::size_t at = static_cast<const std::uint8_t*>(found) - chunk.data();
    visit(at);
    // The step must be at least 1, or the same match is found forever.
    from = at + step;
  }
}

}  // namespace qm::reader
