#pragma once
// The allocator keeps what the program frees for its next allocations, in
// one heap for each thread that allocated it. After a reply of megabytes
// was built on a pool thread and sent, those pages would stay the
// program's until that thread needed as much again: each visit of a large
// page would leave its share behind.

namespace qm {

// Gives the free pages of every heap back to the system. It walks all
// heaps, so it runs off the main thread, after a large piece of work.
void release_free_memory();

}  // namespace qm
