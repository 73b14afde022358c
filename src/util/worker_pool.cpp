#include "util/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm {
namespace {

std::size_t threads_wanted() { return std::max(2u, std::thread::hardware_concurrency()); }

// The workers belong to the pool's owner: at a stop they run what is queued
// (a task that pauses sees the stop and hurries) and end once it is empty.
class BlockingPool {
 public:
  BlockingPool() {
    owner_.on_stop([this] {
      { std::lock_guard lock(mutex_); }
      ready_.notify_all();
    });
    for (std::size_t i = 0; i < threads_wanted(); ++i)
      (void)owner_.start(fmt::format("pool-{}", i), [this] { work(); });
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || owner_.stop_requested(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      run_catching_panic(task);
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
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
