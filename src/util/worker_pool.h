#pragma once
// The blocking pool: async commands and work that may wait on the disk, the
// network or the game run here, never on the main thread.
//
// Beside it, the network workers: commands whose whole work is one request
// to an outside server run there, so that servers that answer slowly, or a
// few bytes at a time until their deadline, hold only those threads and
// never the pool every other command needs.
#include <cstddef>
#include <functional>

namespace qm {

// Runs `task` on the pool (created on first use, one thread per core and at
// least two). What the task throws is reported as a panic of its thread.
void pool_post(std::function<void()> task);

// The pool's number of threads.
std::size_t pool_threads();

// Runs `task` on a network worker. Workers start as tasks find none free,
// up to network_threads(), and then stay until the exit.
void network_post(std::function<void()> task);

// The most network workers there will be.
std::size_t network_threads();

}  // namespace qm
