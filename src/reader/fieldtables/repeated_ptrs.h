#pragma once
// Reads a repeated message, string or bytes field of a resident protobuf
// object: the game's runtime keeps it as a count and a block of element
// pointers.
#include <cstdint>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::reader {

// The element addresses of the container at `container` (object address plus
// the row's offset), in element order. Never fails: an unreadable container
// or one whose count is past its cap (garbage read from a stale or wrong
// address) is empty, and a walk stops at the first unreadable or null
// element.
std::vector<std::uint64_t> proto_repeated_ptrs_read(MemoryRead& memory, std::uint64_t container);

}  // namespace qm::reader
