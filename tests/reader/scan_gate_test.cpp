// The memory-scan gate: one scan at a time, the priority scan's wait on a
// manual clock, and what a failure report learns about the holder.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "reader/memory_scans/scan_gate.h"

namespace qm::reader {
namespace {

using namespace std::chrono_literals;

// Exercises who may hold the gate and when it is left. A guard stands for the hold: the gate is
// free again once the guard is released or destroyed, so the tests steer it through guard
// lifetimes. The priority entry also raises a pending count, which turns background scans away
// while it waits and while it holds. Its waiting runs through a callback that advances a manual
// clock, so no test sleeps.
TEST(ScanGateTest, OfEightRacingScansExactlyOneEnters) {
  ScanGate gate;
  for (int round = 0; round < 50; ++round) {
    // The count equals the number of threads, so none tries the gate before all eight have
    // arrived.
    std::latch start(8);
    // The guards outlive the threads, so the winner still holds the gate while the entries are
    // counted. Each thread writes only its own element, which needs no lock.
    std::vector<std::optional<ScanGuard>> guards(8);
    {
      // The jthreads join at the end of this block; only then may the guards be read.
      std::vector<std::jthread> scans;
      for (int i = 0; i < 8; ++i)
        scans.emplace_back([&, i] {
          start.arrive_and_wait();
          guards[i] = gate.try_enter("account-scan");
        });
    }
    int entered = 0;
    for (const auto& guard : guards) entered += guard.has_value();
    ASSERT_EQ(entered, 1) << "round " << round;
    ASSERT_EQ(gate.holder()->name, "account-scan");
    // Destroying the winner's guard frees the gate for the next round.
    guards.clear();
    ASSERT_FALSE(gate.holder());
  }
}

TEST(ScanGateTest, ABusyAnswerChangesNothing) {
  ManualClock clock;
  ScanGate gate(clock);
  auto history = gate.try_enter("history");
  ASSERT_TRUE(history);
  clock.advance(1500ms);
  EXPECT_FALSE(gate.try_enter("party-lobby-scan"));
  EXPECT_FALSE(gate.try_enter_background("cache-index-scan"));
  auto holder = gate.holder();
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->name, "history");
  EXPECT_DOUBLE_EQ(holder->held_seconds, 1.5);
  // Refused ordinary and background entries leave no pending count behind.
  EXPECT_EQ(gate.priority_pending(), 0);
}

TEST(ScanGateTest, TheGateIsLeftOnEveryWayOut) {
  ScanGate gate;
  try {
    auto guard = gate.try_enter("friends-status-scan");
    ASSERT_TRUE(guard);
    throw std::runtime_error("the scan failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(gate.holder());

  auto scan = [&]() -> Result<int> {
    // The guard is a local of the lambda, so the early return below destroys it and leaves the
    // gate.
    auto guard = gate.try_enter("resolve-salts");
    if (!guard) return Err("busy");
    return Err("no salts");  // an early return
  };
  EXPECT_EQ(scan().error(), "no salts");
  EXPECT_EQ(scan().error(), "no salts");  // it entered again, so it had left

  // Released by hand, then destroyed: it leaves once.
  auto capture = gate.enter_priority();
  ASSERT_TRUE(capture);
  EXPECT_EQ(gate.priority_pending(), 1);
  capture->release();
  capture->release();
  // Assigning an error destroys the guard already released twice. The count must end at 0 and not
  // drop below it.
  capture = Err("moved away");
  EXPECT_EQ(gate.priority_pending(), 0);
  EXPECT_TRUE(gate.try_enter("history"));
}

TEST(ScanGateTest, BackgroundScansGiveWayWhileACaptureWaits) {
  ManualClock clock;
  ScanGate gate(clock);
  // Kept in an optional so that the callback can let go of it in the middle of the wait.
  std::optional<ScanGuard> history = gate.try_enter_background("history");
  ASSERT_TRUE(history);
  int pauses = 0;
  auto capture = gate.enter_priority([&](Millis pause) {
    EXPECT_EQ(pause, 50ms);
    EXPECT_EQ(gate.priority_pending(), 1);
    // Time moves only here; without it the wait would never come nearer to its limit.
    clock.advance(pause);
    // The holder leaves during the third pause, so the capture enters on its next try, after
    // exactly three pauses.
    if (++pauses == 3) {
      history.reset();
      // The gate is free for a moment, but not for a background scan.
      EXPECT_FALSE(gate.try_enter_background("history"));
      EXPECT_FALSE(gate.try_enter_background("ingest-paste-watch"));
    }
  });
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(pauses, 3);
  EXPECT_TRUE(capture->priority());
  EXPECT_EQ(gate.holder()->name, "metadata-capture");
  EXPECT_EQ(gate.priority_pending(), 1);  // still counted while it holds the gate
  capture = Err("done");
  EXPECT_EQ(gate.priority_pending(), 0);
  EXPECT_TRUE(gate.try_enter_background("history"));
}

TEST(ScanGateTest, ACaptureGivesUpAfterTenSecondsAndTakesItsCountBack) {
  ManualClock clock;
  ScanGate gate(clock);
  auto history = gate.try_enter("history");
  const MonoTime start = clock.mono();
  int pauses = 0;
  auto capture = gate.enter_priority([&](Millis pause) {
    ++pauses;
    clock.advance(pause);
  });
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error(), "a scan is already running — try again in a moment");
  EXPECT_EQ(clock.mono() - start, 10s);
  // 10 s in steps of 50 ms makes 200 pauses.
  EXPECT_EQ(pauses, 200);
  // A count left standing would shut background scans out for good.
  EXPECT_EQ(gate.priority_pending(), 0);
  EXPECT_EQ(gate.holder()->name, "history");
}

TEST(ScanGateTest, TheHolderIsNamedWithTheTimeItHeld) {
  ManualClock clock;
  ScanGate gate(clock);
  EXPECT_FALSE(gate.holder());
  auto history = gate.try_enter("history");
  // 2340 ms is shown with one decimal, as 2.3s.
  clock.advance(2340ms);
  auto holder = gate.holder();
  ASSERT_TRUE(holder);
  EXPECT_EQ(scan_holder_text(*holder), "history (held 2.3s)");
}

TEST(ScanGateTest, TheProcessWideGateIsOne) {
  EXPECT_EQ(&scan_gate(), &scan_gate());
  // The free functions work on the same gate as scan_gate(). The guard is local, so the shared
  // gate is free again for other tests.
  auto guard = scan_gate_try_enter("history-discovery");
  ASSERT_TRUE(guard);
  EXPECT_FALSE(scan_gate_try_enter("history"));
  EXPECT_EQ(scan_gate_holder()->name, "history-discovery");
  EXPECT_EQ(scan_gate_pending(), 0);
}

}  // namespace
}  // namespace qm::reader
