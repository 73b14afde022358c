#pragma once
// Gives the allocator's free memory back to the system. The allocator keeps
// what a burst of threads freed (each thread may have an arena of its own)
// for later use; after work that will not come back soon, such as a
// recording that ended, that memory only inflates the program's footprint.
#include <cstddef>

namespace qm::platform {

// Keeps the allocator's thresholds at their starting values, so that memory
// a thread frees goes back to the system as it is freed. Left alone, the
// allocator raises them to the size of the largest block freed (a video
// frame: megabytes), after which every thread's arena keeps twice that much
// free memory, and no trim reaches it: heap_release trims the free memory
// inside an arena, not the free end of one. Called before the threads start.
void heap_thresholds_keep();

// Returns the heap's free pages to the system; the bytes the heap still
// holds in use afterwards (0 where the allocator cannot say).
std::size_t heap_release();

}  // namespace qm::platform
