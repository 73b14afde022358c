#pragma once
// Reads a repeated message, string or bytes field of a resident protobuf
// object: the game's runtime keeps it as a count and a block of element
// pointers.
#include <cstdint>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::reader {

// A count above this is garbage read from a stale or wrong address; it ends
// the read instead of starting a walk of millions of reads.
inline constexpr std::uint32_t kRepeatedPtrsMax = 100000;

// The element addresses of the container at `container` (object address plus
// the row's offset), in element order. Never fails: an unreadable container
// is empty, and a walk stops at the first unreadable or null element.
std::vector<std::uint64_t> proto_repeated_ptrs_read(MemoryRead& memory, std::uint64_t container);

}  // namespace qm::reader
