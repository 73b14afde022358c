#include "util/repeating_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;
using Pause = RepeatingTask::Pause;

auto join_deadline() { return std::chrono::steady_clock::now() + 30s; }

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

}  // namespace
}  // namespace qm
