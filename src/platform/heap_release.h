#pragma once
// Gives the allocator's free memory back to the system. The allocator keeps
// what a burst of threads freed (each thread may have an arena of its own)
// for later use; after work that will not come back soon, such as a
// recording that ended, that memory only inflates the program's footprint.
#include <cstddef>

namespace qm::platform {

// Returns the heap's free pages to the system; the bytes the heap still
// holds in use afterwards (0 where the allocator cannot say).
std::size_t heap_release();

}  // namespace qm::platform
