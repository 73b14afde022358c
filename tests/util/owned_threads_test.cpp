#include "util/owned_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// Far beyond any real wait: a loop that only ends when its pause runs out
// would hold the test for an hour, so ending at all proves the stop woke it.
constexpr auto kForever = 1h;

auto soon() { return std::chrono::steady_clock::now() + 30s; }

TEST(ThreadOwner, StopWakesLoopsPausingOnTheOwnerOrTheirThread) {
  ThreadOwner owner("loops");
  std::promise<void> first_round, second_round;
  std::atomic<int> rounds{0};
  ASSERT_TRUE(owner.start("by-owner", [&] {
    first_round.set_value();
    while (!owner.wait_for(kForever)) ++rounds;
  }));
  ASSERT_TRUE(owner.start("by-thread", [&] {
    EXPECT_EQ(current_thread_name(), "by-thread");
    second_round.set_value();
    while (!this_thread_wait_for(kForever)) ++rounds;
    EXPECT_TRUE(this_thread_stop_requested());
  }));
  first_round.get_future().wait();
  second_round.get_future().wait();
  owner.request_stop();
  EXPECT_TRUE(owner.join_until(soon()).empty());
  EXPECT_EQ(rounds.load(), 0);
  EXPECT_FALSE(owner.start("late", [] {})) << "a stopped owner starts nothing";
}

TEST(ThreadOwner, StopHooksRunOnceAndAtOnceWhenAlreadyStopped) {
  ThreadOwner owner("hooks");
  int before = 0, after = 0;
  owner.on_stop([&] { ++before; });
  owner.request_stop();
  owner.request_stop();
  owner.on_stop([&] { ++after; });
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

TEST(ThreadOwner, JoinNamesOnlyTheThreadThatIgnoresStop) {
  ThreadOwner owner("mixed");
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> stubborn_running;
  ASSERT_TRUE(owner.start("obedient", [&] { owner.wait_for(kForever); }));
  ASSERT_TRUE(owner.start("stubborn", [&, released] {
    stubborn_running.set_value();
    released.wait();
  }));
  stubborn_running.get_future().wait();
  owner.request_stop();
  // The deadline has passed already: the obedient thread may or may not be
  // seen ended yet, the stubborn one cannot be.
  auto running = owner.join_until(std::chrono::steady_clock::now());
  EXPECT_NE(std::find(running.begin(), running.end(), "stubborn"), running.end());
  release.set_value();
  EXPECT_TRUE(owner.join_until(soon()).empty());
}

// The exit's stop reaches every owner of the process, the pool's and the
// scheduler's among them, so it runs in a process of its own: in this one it
// would stop the workers the other tests of the binary still use, and their
// threads would be named among those still running.
void exit_stops_every_owner() {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
  };
  ThreadOwner first("first"), second("second");
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> started;
  if (!first.start("waits", [&] { first.wait_for(kForever); })) fail("the first owner's thread did not start");
  if (!second.start("deaf", [&, released] {
        started.set_value();
        released.wait();
      }))
    fail("the second owner's thread did not start");
  started.get_future().wait();
  thread_owners_request_stop();
  if (!first.stop_requested()) fail("the exit's stop did not reach the first owner");
  if (!first.join_until(soon()).empty()) fail("the first owner's thread did not end");
  if (thread_owners_join_until(std::chrono::steady_clock::now()) != std::vector<std::string>{"second/deaf"})
    fail("the thread still running was not named \"second/deaf\" alone");
  release.set_value();
  if (!thread_owners_join_until(soon()).empty()) fail("a thread still ran after its release");
  std::exit(0);
}

TEST(ThreadOwnerExit, ThreadsOfEveryOwnerAreStoppedAndNamedWithTheirOwner) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_stops_every_owner(), ::testing::ExitedWithCode(0), "");
}

// An owner that ends first does not wait for its thread; the exit still
// names the thread while it runs and joins it once it has ended.
TEST(ThreadOwner, AThreadThatOutlivesItsOwnerIsStillTheExitsToJoin) {
  std::promise<void> release, started;
  auto released = release.get_future().share();
  {
    ThreadOwner owner("gone");
    ASSERT_TRUE(owner.start("lingers", [&, released] {
      started.set_value();
      released.wait();
    }));
    started.get_future().wait();
  }
  auto running = thread_owners_join_until(std::chrono::steady_clock::now());
  EXPECT_NE(std::find(running.begin(), running.end(), "gone/lingers"), running.end());
  release.set_value();
  running = thread_owners_join_until(soon());
  EXPECT_EQ(std::find(running.begin(), running.end(), "gone/lingers"), running.end());
}

// The owner is the last member, so it goes first: its end must wait for the
// thread, which still works on the member before it once stop is asked.
TEST(ThreadOwner, ADroppedOwnerJoinsItsThread) {
  std::atomic<bool> finished{false};
  std::promise<void> waiting;
  {
    struct Worker {
      std::vector<int> tidied;
      ThreadOwner threads{"tidier"};
    } worker;
    ASSERT_TRUE(worker.threads.start("tidies-up", [&] {
      waiting.set_value();
      this_thread_wait_for(kForever);
      std::this_thread::sleep_for(50ms);  // the last of its work, after the stop
      worker.tidied.push_back(1);
      finished = true;
    }));
    waiting.get_future().wait();
  }
  EXPECT_TRUE(finished.load()) << "the owner's end returned while its thread still ran";
}

// A thread deaf to the stop holds its owner's end no longer than the
// deadline, and is named; the exit joins it once it has ended.
TEST(ThreadOwner, AThreadThatOverstaysItsOwnersEndIsReported) {
  std::vector<std::string> reported;
  auto previous = thread_overstay_handler_swap(
      [&](const std::string& owner, const std::string& thread) { reported.push_back(owner + "/" + thread); });
  std::promise<void> release, started;
  auto released = release.get_future().share();
  {
    ThreadOwner owner("deaf-owner");
    ASSERT_TRUE(owner.start("obedient", [] { this_thread_wait_for(kForever); }));
    ASSERT_TRUE(owner.start("deaf", [&, released] {
      started.set_value();
      released.wait();
    }));
    started.get_future().wait();
  }
  thread_overstay_handler_swap(previous);
  EXPECT_EQ(reported, std::vector<std::string>{"deaf-owner/deaf"});
  release.set_value();
  auto running = thread_owners_join_until(soon());
  EXPECT_EQ(std::find(running.begin(), running.end(), "deaf-owner/deaf"), running.end());
}

TEST(ThreadOwner, PanickingBodyIsReportedByNameAndStillJoined) {
  std::promise<PanicInfo> reported;
  auto previous = panic_handler_swap([&](const PanicInfo& info) { reported.set_value(info); });
  ThreadOwner owner("panics");
  ASSERT_TRUE(owner.start("thrower", [] { throw std::runtime_error("boom"); }));
  PanicInfo info = reported.get_future().get();
  EXPECT_EQ(info.thread, "thrower");
  EXPECT_EQ(info.message, "boom");
  owner.request_stop();
  EXPECT_TRUE(owner.join_until(soon()).empty());
  panic_handler_swap(previous);
}

}  // namespace
}  // namespace qm
