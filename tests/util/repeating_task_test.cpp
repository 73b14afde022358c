#include "util/repeating_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fixtures/eventually.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Pause = RepeatingTask::Pause;

auto join_deadline() { return std::chrono::steady_clock::now() + 30s; }

// Given to a pass to hold: it is released once the task has let go of its
// pass, after which no pass can follow.
class PassReleased {
 public:
  std::shared_ptr<void> token() {
    return std::shared_ptr<void>(nullptr, [this](void*) { released_.set_value(); });
  }
  bool wait() { return future_.wait_for(30s) == std::future_status::ready; }

 private:
  std::promise<void> released_;
  std::future<void> future_ = released_.get_future();
};

TEST(RepeatingTask, PausesAsScheduledAndEndsWhenTheWaitOrThePassSaysSo) {
  std::vector<Pause> pauses;
  int passes = 0;
  RepeatingTask::every(5s, [&] { ++passes; }, 2s).run([&](Pause pause) {
    pauses.push_back(pause);
    return pauses.size() == 3;
  });
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(pauses, (std::vector<Pause>{2s, 5s, 5s}));

  pauses.clear();
  int left = 3;
  RepeatingTask::paced([&]() -> std::optional<Pause> {
    if (--left == 0) return std::nullopt;
    return Pause(left * 1s);
  }).run([&](Pause pause) {
    pauses.push_back(pause);
    return false;
  });
  EXPECT_EQ(left, 0);
  EXPECT_EQ(pauses, (std::vector<Pause>{2s, 1s})) << "no first delay, and no pause after the last pass";
}

// An hour between passes: a task that ends at once proves its owner's stop
// ended the pause.
TEST(RepeatingTask, RunsOnItsOwnersNamedThreadUntilTheOwnerStops) {
  ThreadOwner owner("repeating");
  std::promise<std::string> first;
  std::atomic<int> passes{0};
  ASSERT_TRUE(RepeatingTask::every(1h, [&] {
                if (passes++ == 0) first.set_value(current_thread_name());
              }).start(owner, "every-hour"));
  EXPECT_EQ(first.get_future().get(), "every-hour");
  owner.request_stop();
  EXPECT_TRUE(owner.join_until(join_deadline()).empty());
  EXPECT_EQ(passes.load(), 1);
  EXPECT_FALSE(RepeatingTask::every(1h, [] {}).start(owner, "late")) << "a stopped owner starts no task";
}

// The pass's captures go when its thread ends: the guard says when.
TEST(RepeatingTask, OwnersEndEndsItsTaskAndLetsGoOfThePass) {
  struct Guard {
    std::promise<void>* released;
    ~Guard() { released->set_value(); }
  };
  std::promise<void> ran, released;
  {
    ThreadOwner owner("short-lived");
    ASSERT_TRUE(RepeatingTask::paced([&, guard = std::make_shared<Guard>(&released)]() -> std::optional<Pause> {
                  ran.set_value();
                  return 1h;
                }).start(owner, "orphaned"));
    ran.get_future().wait();
  }
  EXPECT_EQ(released.get_future().wait_for(30s), std::future_status::ready);
}

// The owner is the last member, so it goes first: its end must wait for a
// pass that runs, which still works on the member before it.
TEST(RepeatingTask, ADroppedOwnerWaitsForThePassThatRuns) {
  std::promise<void> running;
  std::atomic<int> passes{0};
  std::atomic<bool> finished{false};
  PassReleased released;
  {
    struct Watcher {
      std::vector<int> seen;
      ThreadOwner threads{"watcher"};
    } watcher;
    ASSERT_TRUE(RepeatingTask::every(1ms, [&, token = released.token()] {
                  if (passes++ != 0) return;
                  running.set_value();
                  std::this_thread::sleep_for(50ms);
                  watcher.seen.push_back(1);
                  finished = true;
                }).start(watcher.threads, "slow-pass"));
    running.get_future().wait();
  }
  EXPECT_TRUE(finished.load()) << "the owner's end returned while its task's pass still ran";
  ASSERT_TRUE(released.wait());
  EXPECT_EQ(passes.load(), 1) << "a pass after the owner's end";
}

// A pass that waits, on the pool or on a network worker, holds up neither
// the other's nor the scheduler's timers; while it runs, it is its owner's
// work, which the owner's join names.
TEST(RepeatingTask, APassThatWaitsHoldsUpNoOtherTask) {
  ThreadOwner owner("mixed-tasks");
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> waiting{0}, quick{0};
  for (auto [runs, name] : {std::pair{RepeatingTask::Runs::on_pool, "waits-on-disk"},
                            std::pair{RepeatingTask::Runs::on_network, "waits-on-server"}})
    ASSERT_TRUE(RepeatingTask::paced([&, released]() -> std::optional<Pause> {
                  ++waiting;
                  released.wait();
                  return std::nullopt;
                })
                    .runs(runs)
                    .start(owner, name));
  ASSERT_TRUE(RepeatingTask::every(1ms, [&] { ++quick; }).start(owner, "quick"));
  EXPECT_TRUE(testing::eventually([&] { return waiting.load() == 2 && quick.load() >= 20; }));
  auto running = owner.join_until(std::chrono::steady_clock::now());
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, (std::vector<std::string>{"waits-on-disk", "waits-on-server"}));
  release.set_value();
  owner.request_stop();
  EXPECT_TRUE(owner.join_until(join_deadline()).empty());
}

TEST(RepeatingTask, APassThatThrowsIsAPanicOfItsTaskAndEndsIt) {
  std::promise<PanicInfo> reported;
  auto previous = panic_handler_swap([&](const PanicInfo& info) { reported.set_value(info); });
  ThreadOwner owner("panicking-task");
  std::atomic<int> passes{0};
  PassReleased released;
  ASSERT_TRUE(RepeatingTask::every(1ms, [&, token = released.token()] {
                ++passes;
                throw std::runtime_error("boom");
              }).start(owner, "thrower"));
  PanicInfo info = reported.get_future().get();
  EXPECT_EQ(info.thread, "thrower");
  EXPECT_EQ(info.message, "boom");
  ASSERT_TRUE(released.wait());
  EXPECT_EQ(passes.load(), 1);
  panic_handler_swap(previous);
}

}  // namespace
}  // namespace qm
