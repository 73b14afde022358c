#pragma once
// The blocking pool: async commands and work that may wait on the disk, the
// network or the game run here, never on the main thread.
#include <cstddef>
#include <functional>

namespace qm {

// Runs `task` on the pool (created on first use, one thread per core and at
// least two). What the task throws is reported as a panic of its thread.
void pool_post(std::function<void()> task);

// The pool's number of threads.
std::size_t pool_threads();

}  // namespace qm
