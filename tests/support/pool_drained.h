#pragma once
// Waits until every task posted to the blocking pool before the call has
// run to its end: the event a check that "nothing was started" waits on in
// place of a sleep. One task per pool thread holds its thread until all of
// them run at once; then no thread is still busy with an earlier task, and
// the pool takes its tasks in the order they were posted.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "util/worker_pool.h"

namespace qm::test {

// False when the pool's threads were not all free within `timeout` (a task
// before the call is still running).
inline bool pool_drained(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  const std::size_t threads = pool_threads();
  for (std::size_t i = 0; i < threads; ++i)
    pool_post([gate, threads] {
      std::unique_lock lock(gate->mutex);
      ++gate->arrived;
      gate->changed.notify_all();
      // Released by the caller, or given up on with it, so a pool thread is
      // never held past the wait.
      gate->changed.wait(lock, [&] { return gate->open; });
    });
  std::unique_lock lock(gate->mutex);
  const bool all = gate->changed.wait_for(lock, timeout, [&] { return gate->arrived == threads; });
  gate->open = true;
  gate->changed.notify_all();
  return all;
}

}  // namespace qm::test
