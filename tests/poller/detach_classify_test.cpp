/*
 * Kills real child processes and checks the one line that detach_classify logs about each. A
 * reaped child has left the process list and is reported at once; an unreaped one stays listed
 * until the grace runs out. The second test hands in its own clock and sleep, so that grace passes
 * without real waiting.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "poller/detach_classify.h"
#include "poller/poller_log.h"

namespace qm::poller {
namespace {
using namespace std::chrono_literals;

// The child waits for a signal and never returns into the test runner. A failed fork gives -1,
// which callers must rule out before kill, where -1 addresses every process they may signal.
pid_t start_child() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  return pid;
}

// The name in parentheses may itself hold spaces or a ")", so the state is looked for after the
// last one: in "42 (a) b) Z 1" that finds Z. A process that is gone gives '?'.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

TEST(DetachClassify, AReapedGameIsGoneAtOnce) {
  qm::testing::LogCapture logs;
  pid_t pid = start_child();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);

  const auto start = std::chrono::steady_clock::now();
  detach_classify(static_cast<std::uint32_t>(pid), "read failed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "game process gone after the failed read (routine exit)");
  EXPECT_EQ(events[0].target, kPollerTarget);
  EXPECT_EQ(events[0].field("pid"), std::to_string(pid));
}

TEST(DetachClassify, AnUnreapedGameIsStillEnumerableAfterTheGrace) {
  qm::testing::LogCapture logs;
  pid_t pid = start_child();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  // The kill takes effect a moment later, so wait until the child is really a zombie.
  ASSERT_TRUE(qm::testing::eventually([&] { return process_state(pid) == 'Z'; })) << process_state(pid);

  ManualClock clock;
  int probes = 0;
  ClassifyProbe probe;
  probe.clock = &clock;
  // Each sleep moves the manual clock on by the time asked for; otherwise the grace would never
  // end. 24 sleeps cover the 6 seconds logged below.
  probe.sleep = [&](std::chrono::nanoseconds d) {
    ++probes;
    clock.advance(std::chrono::duration_cast<Millis>(d));
  };
  detach_classify(static_cast<std::uint32_t>(pid), "read failed at 0x10", probe);
  ::waitpid(pid, nullptr, 0);

  EXPECT_EQ(probes, 24);
  auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message,
            "game process still listed after the failed read; on Linux a process that is exiting, or has exited and "
            "not yet been reaped by its parent, stays listed, not a live game: read failed at 0x10");
  EXPECT_EQ(events[0].field("pid"), std::to_string(pid));
  EXPECT_EQ(events[0].field("grace_s"), "6");
}

}  // namespace
}  // namespace qm::poller
