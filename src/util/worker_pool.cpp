#include "util/worker_pool.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "util/channel.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm {
namespace {

std::size_t threads_wanted() { return std::max(2u, std::thread::hardware_concurrency()); }

// Network calls spend their time waiting, not computing: their number
// follows what the interface asks at once, not the cores.
constexpr std::size_t kNetworkThreads = 16;

// The workers belong to the pool's owner and share one channel's receiving
// end: at a stop the channel closes, they run what is queued (a task that
// pauses sees the stop and hurries) and end once it is empty. A pool that
// starts its workers on demand starts one whenever more tasks wait than
// workers are free to take them, so a task never waits for a busy worker
// while the pool may still grow.
class WorkerPool {
 public:
  WorkerPool(std::string name, std::size_t threads, bool on_demand)
      : name_(std::move(name)), most_(threads), owner_(name_) {
    auto [tasks, queue] = channel<std::function<void()>>();
    tasks_ = std::move(tasks);
    queue_ = std::move(queue);
    owner_.on_stop(queue_.closer());
    if (on_demand) return;
    std::lock_guard lock(mutex_);
    while (started_ < most_) start_worker();
  }

  // A task posted once the pool has stopped is dropped: no worker is left.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      ++queued_;
      if (queued_ > free_ && started_ < most_) start_worker();
    }
    if (!tasks_.send(std::move(task))) {
      std::lock_guard lock(mutex_);
      --queued_;
    }
  }

 private:
  // With the lock held. A worker counts as free from before it waits, so
  // that a task sent meanwhile is already counted as taken care of.
  void start_worker() {
    const std::size_t index = started_;
    if (!owner_.start(fmt::format("{}-{}", name_, index), [this] { work(); })) return;
    ++started_;
  }

  void work() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        ++free_;
      }
      auto task = queue_.recv();
      {
        std::lock_guard lock(mutex_);
        --free_;
        if (task) --queued_;
      }
      if (!task) return;
      run_catching_panic(*task);
    }
  }

  const std::string name_;
  const std::size_t most_;
  std::mutex mutex_;
  std::size_t started_ = 0;
  std::size_t free_ = 0;    // workers waiting for a task
  std::size_t queued_ = 0;  // tasks sent and not yet taken
  Sender<std::function<void()>> tasks_;
  Receiver<std::function<void()>> queue_;
  ThreadOwner owner_;
};

// Never destroyed: a worker may still be running a task while the process
// ends, and it must not find its pool gone.
WorkerPool& pool() {
  static auto* instance = new WorkerPool("pool", threads_wanted(), false);
  return *instance;
}

WorkerPool& network() {
  static auto* instance = new WorkerPool("net", kNetworkThreads, true);
  return *instance;
}

}  // namespace

std::size_t pool_threads() { return threads_wanted(); }

void pool_post(std::function<void()> task) { pool().post(std::move(task)); }

std::size_t network_threads() { return kNetworkThreads; }

void network_post(std::function<void()> task) { network().post(std::move(task)); }

}  // namespace qm
