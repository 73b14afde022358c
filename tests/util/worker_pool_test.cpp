// The network workers grow with the calls that wait: as many waiting tasks
// as there may be workers all run at once, and a task beyond that runs as
// soon as one of them ends.
#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(NetworkWorkers, EveryWorkerTakesAWaitingTaskAndOneMoreFollows) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t running = 0;
  std::size_t done = 0;
  bool open = false;
  const std::size_t most = network_threads();
  for (std::size_t i = 0; i <= most; ++i)
    network_post([&] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      ++done;
      changed.notify_all();
    });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return running == most; })) << running << " ran at once";
  open = true;
  changed.notify_all();
  EXPECT_TRUE(changed.wait_for(lock, 20s, [&] { return done == most + 1; })) << done << " ended";
}

}  // namespace
}  // namespace qm
