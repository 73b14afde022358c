/*
 * Runs two stall detectors by hand: one for engines that must beat on a cadence, one that posts
 * pings to the main thread and times the silence. Each watchdog test moves a scoped clock, calls
 * the check or step itself and then reads the captured log records, so limits can be tested to the
 * millisecond. Order matters: a step judges the silence up to the current clock, so time has to
 * advance before the call. The main thread is played by a queue whose pings count as answered once
 * a test runs them.
 */
#include <atomic>
#include <deque>

#include "diag/engine.h"
#include "diag/main_thread_watch.h"
#include "diag_test_support.h"
#include "fixtures/eventually.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;

using std::chrono::milliseconds;
using std::chrono::seconds;

class EngineWatchdog : public ::testing::Test {
 protected:
  test::ScopedDataDir data;
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
};

TEST_F(EngineWatchdog, ThresholdIsThreeCadencesAndAtLeastThirtySeconds) {
  struct Case {
    long cadence_ms, threshold_ms;
  } cases[] = {{5'000, 30'000}, {10'000, 30'000}, {11'000, 33'000}, {15'000, 45'000}};
  // Three times 11 s gives 33 s, while three times 5 s would be 15 s and is raised to the 30 s
  // floor. 10 s sits exactly where both rules agree.
  for (const Case& c : cases) EXPECT_EQ(engine_stall_threshold(milliseconds(c.cadence_ms)).count(), c.threshold_ms);
}

TEST_F(EngineWatchdog, ReportsAStallOnceAndItsRecovery) {
  engine_register("poller", seconds(15));
  engine_register("poller", seconds(99));  // a second registration changes nothing
  // 45 s is exactly three cadences of 15 s, and the limit itself does not yet count as a stall.
  // Had the 99 s registration won, the limit would be 297 s and the report below would not come.
  clock.advance(seconds(45));
  engine_watchdog_check();
  EXPECT_EQ(pipeline.capture->count("engine.stalled"), 0u);

  clock.advance(milliseconds(1));
  engine_watchdog_check();
  // Checking again at the same instant must add nothing: a stall is logged once, however often the
  // check runs.
  engine_watchdog_check();
  auto stalled = pipeline.capture->with_message("engine.stalled");
  ASSERT_EQ(stalled.size(), 1u);
  EXPECT_EQ(stalled[0].target, QM_TARGET("diag::watchdog"));
  EXPECT_EQ(stalled[0].field("engine"), "poller");
  // The silence is 45.001 s here, logged in whole seconds.
  EXPECT_EQ(stalled[0].field("stalled_for_s"), "45");
  EXPECT_EQ(stalled[0].field("expected_cadence_s"), "15");
  EXPECT_EQ(test::names_in(data.logs(), "flight-").size(), 2u);  // the ERROR's own dump and the forced stall dump

  engine_beat("poller");
  engine_watchdog_check();
  EXPECT_EQ(pipeline.capture->count("engine recovered from a stall"), 1u);
  engine_watchdog_check();
  EXPECT_EQ(pipeline.capture->count("engine recovered from a stall"), 1u);

  // The recovery rearmed the report, so 60 s without a beat, past the 45 s limit, is logged as a
  // second stall.
  clock.advance(seconds(60));
  engine_watchdog_check();
  EXPECT_EQ(pipeline.capture->count("engine.stalled"), 2u);
}

TEST_F(EngineWatchdog, SpawnLogsAPanicOnceAndKeepsTheProgramRunning) {
  // Declared before the thread owner, so it is destroyed after it; the engine's lambda holds a
  // reference to it.
  std::atomic<bool> done{false};
  ThreadOwner engines("engines");
  engine_spawn(engines, "doomed-engine", [&] {
    done.store(true);
    throw std::runtime_error("boom");
  });
  // The record comes from the engine's own thread, so the test has to poll for it before looking
  // at its fields.
  EXPECT_TRUE(qm::testing::eventually(
      [&] { return pipeline.capture->count("engine thread died from a panic and will not restart") != 0; }));
  auto died = pipeline.capture->with_message("engine thread died from a panic and will not restart");
  ASSERT_EQ(died.size(), 1u);
  EXPECT_EQ(died[0].field("engine"), "doomed-engine");
  EXPECT_EQ(died[0].target, QM_TARGET("diag"));
  EXPECT_TRUE(done.load());
}

// The main thread stand-in: pings queue up here and run when the test says.
struct FakeMain {
  std::deque<std::function<void()>> queue;
  // When set, posting reports failure and queues nothing, as if the main thread took no tasks.
  bool refuse = false;
  // Empty means the system gives no verdict on the window, which is logged as "absent".
  std::optional<bool> hung;
  DiagHost host() {
    DiagHost h;
    // Both callbacks keep a pointer to this object, so it must neither move nor die while the host
    // is in use.
    h.post_to_main = [this](std::function<void()> task) {
      if (refuse) return false;
      queue.push_back(std::move(task));
      return true;
    };
    h.main_window_hung = [this] { return hung; };
    return h;
  }
  void run_pending() {
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      // The task leaves the queue before it runs, so one that posts again does not disturb it; the
      // loop then runs the new one too.
      queue.pop_front();
      task();
    }
  }
};

class MainThreadWatchdog : public EngineWatchdog {
 protected:
  // Steps once a second for `n` seconds without the main thread answering.
  void silent_steps(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advance(seconds(1));
      main_thread_watch_step(host);
    }
  }
  std::size_t stalls() { return pipeline.capture->count("engine.stalled"); }
  FakeMain main;
  // Must stay below `main`: members are initialised in order, and the host's callbacks point into
  // it.
  DiagHost host = main.host();
};

TEST_F(MainThreadWatchdog, AResponsiveMainThreadIsNeverReported) {
  // 200 s is longer than the 60 s and 120 s limits tested below, so a watch that ignored the
  // answers would report here.
  for (int i = 0; i < 200; ++i) {
    clock.advance(seconds(1));
    main_thread_watch_step(host);
    main.run_pending();
  }
  EXPECT_EQ(stalls(), 0u);
  EXPECT_LE(main.queue.size(), 1u);
}

TEST_F(MainThreadWatchdog, AHungWindowIsReportedOnTheThirdLateStepOnce) {
  // This first answer ends the boot stage; without it the two minute boot limit would apply
  // instead of the 15 s one.
  main_thread_watch_step(host);
  main.run_pending();  // answered once
  main.hung = true;
  main_thread_watch_step(host);  // posts the ping that never runs
  silent_steps(14);              // silent for 14 s
  silent_steps(1);               // 15 s: late, first step
  silent_steps(1);               // second
  EXPECT_EQ(stalls(), 0u);
  silent_steps(1);  // third late step, silent 17 s
  auto stalled = pipeline.capture->with_message("engine.stalled");
  ASSERT_EQ(stalled.size(), 1u);
  EXPECT_EQ(stalled[0].field("kind"), "hung_window");
  EXPECT_EQ(stalled[0].field("os_hung"), "true");
  EXPECT_EQ(stalled[0].field("engine"), "main_thread");
  EXPECT_EQ(stalled[0].target, QM_TARGET("diag::main_thread"));
  EXPECT_EQ(stalled[0].field("stalled_for_s"), "17");
  silent_steps(30);
  EXPECT_EQ(stalls(), 1u);
  EXPECT_EQ(main.queue.size(), 1u);  // never a second ping in flight

  main.run_pending();
  clock.advance(seconds(1));
  main_thread_watch_step(host);
  EXPECT_EQ(pipeline.capture->count("engine recovered from a stall"), 1u);
  // A second freeze is reported again.
  silent_steps(20);
  // `hung` is still true, so the short limit applies again and 20 s is enough.
  EXPECT_EQ(stalls(), 2u);
}

TEST_F(MainThreadWatchdog, WithoutCorroborationItWaitsSixtySeconds) {
  main_thread_watch_step(host);
  main.run_pending();
  main_thread_watch_step(host);
  silent_steps(60);  // exactly 60 s silent: not yet
  EXPECT_EQ(stalls(), 0u);
  clock.advance(milliseconds(1));
  main_thread_watch_step(host);
  auto stalled = pipeline.capture->with_message("engine.stalled");
  ASSERT_EQ(stalled.size(), 1u);
  EXPECT_EQ(stalled[0].field("kind"), "uncorroborated");
  EXPECT_EQ(stalled[0].field("os_hung"), "absent");
}

TEST_F(MainThreadWatchdog, ABootThatNeverAnswersIsReportedAfterTwoMinutes) {
  main_thread_watch_step(host);
  // No ping has been answered yet, so the boot limit holds, and at exactly 120 s it is not yet
  // passed.
  silent_steps(120);
  EXPECT_EQ(stalls(), 0u);
  clock.advance(milliseconds(1));
  main_thread_watch_step(host);
  ASSERT_EQ(stalls(), 1u);
  EXPECT_EQ(pipeline.capture->with_message("engine.stalled")[0].field("kind"), "boot");
}

TEST_F(MainThreadWatchdog, SamplerGapsAndRefusedPingsRearmTheWatch) {
  main_thread_watch_step(host);
  main.run_pending();
  main_thread_watch_step(host);
  // 40 s, the 31 s gap and 2 s more make 73 s of silence, over the 60 s limit. No report follows
  // because the gap between two steps restarts the count.
  silent_steps(40);
  clock.advance(seconds(31));  // the sampler itself stood still
  main_thread_watch_step(host);
  silent_steps(2);
  EXPECT_EQ(stalls(), 0u);
  main.run_pending();

  // The old ping was just answered, and with each new one refused none is in flight, so even 200 s
  // without an answer is not held against the main thread.
  main.refuse = true;
  silent_steps(200);
  EXPECT_EQ(stalls(), 0u);
}

}  // namespace
}  // namespace qm::diag
