#include "util/worker_pool.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "util/channel.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm {
namespace {

std::size_t threads_wanted() { return std::max(2u, std::thread::hardware_concurrency()); }

// The workers belong to the pool's owner and share one channel's receiving
// end: at a stop the channel closes, they run what is queued (a task that
// pauses sees the stop and hurries) and end once it is empty.
class BlockingPool {
 public:
  BlockingPool() {
    auto [tasks, queue] = channel<std::function<void()>>();
    tasks_ = std::move(tasks);
    queue_ = std::move(queue);
    owner_.on_stop(queue_.closer());
    for (std::size_t i = 0; i < threads_wanted(); ++i)
      (void)owner_.start(fmt::format("pool-{}", i), [this] {
        while (auto task = queue_.recv()) run_catching_panic(*task);
      });
  }

  // A task posted once the pool has stopped is dropped: no worker is left.
  void post(std::function<void()> task) { (void)tasks_.send(std::move(task)); }

 private:
  Sender<std::function<void()>> tasks_;
  Receiver<std::function<void()>> queue_;
  ThreadOwner owner_{"pool"};
};

BlockingPool& pool() {
  // Never destroyed: a worker may still be running a task while the process
  // ends, and it must not find its pool gone.
  static auto* instance = new BlockingPool();
  return *instance;
}

}  // namespace

std::size_t pool_threads() { return threads_wanted(); }

void pool_post(std::function<void()> task) { pool().post(std::move(task)); }

}  // namespace qm
