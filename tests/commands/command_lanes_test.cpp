// The lanes over a real pool of four threads: a command whose calls wait
// holds at most half of it, a call of another command does not queue
// behind thousands of the first, and every call runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "commands/command_lanes.h"

namespace qm::commands {
namespace {

using namespace std::chrono_literals;

class LanesTest : public ::testing::Test {
 protected:
  ~LanesTest() override {
    open();
    pool_.join();
  }

  // Lets every waiting task go.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // A task that waits until `open`.
  std::function<void()> waiting_task() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    };
  }
  std::function<void()> counted_task() {
    return [this] {
      std::lock_guard lock(mutex_);
      order_.push_back(++ran_);
      changed_.notify_all();
    };
  }
  template <typename Pred>
  bool wait_until(Pred done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, done);
  }

  boost::asio::thread_pool pool_{4};
  CommandLanes lanes_{4, 2, [this](std::function<void()> turn) { boost::asio::post(pool_, std::move(turn)); }};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
  int ran_ = 0;
  std::vector<int> order_;
};

TEST_F(LanesTest, CallsThatWaitHoldHalfThePoolAndTheOtherCommandsRunBeside) {
  for (int i = 0; i < 10; ++i) lanes_.post("slow", waiting_task());
  for (int i = 0; i < 5000; ++i) lanes_.post(i % 2 ? "clip_list" : "capture_status", counted_task());
  ASSERT_TRUE(wait_until([&] { return ran_ == 5000; })) << ran_ << " ran";
  EXPECT_EQ(waiting_, 2);
  open();
  ASSERT_TRUE(wait_until([&] { return waiting_ == 10; }));
  pool_.wait();
  EXPECT_EQ(lanes_.pending(), 0u);
}

TEST_F(LanesTest, ACallOfAnotherCommandDoesNotQueueBehindAThousand) {
  lanes_.post("first", waiting_task());  // holds the lanes still while they fill
  lanes_.post("first", waiting_task());
  ASSERT_TRUE(wait_until([&] { return waiting_ == 2; }));
  for (int i = 0; i < 1000; ++i) lanes_.post("first", counted_task());
  int other_ran_at = 0;
  lanes_.post("other", [&] {
    std::lock_guard lock(mutex_);
    other_ran_at = ++ran_;
  });
  open();
  ASSERT_TRUE(wait_until([&] { return ran_ == 1001; }));
  EXPECT_GE(other_ran_at, 1);
  EXPECT_LE(other_ran_at, 3) << "the other command waited behind the first's calls";
}

}  // namespace
}  // namespace qm::commands
