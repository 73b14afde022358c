/*
 * Exercises the temporary log level override: a word sets a level for 24 hours, after which the
 * base level returns. A scoped clock moves time by hand and a scoped pipeline captures log lines,
 * so a test can compare the level, the deadline and the logged text. The levels are shared across
 * the process, which is why the fixture resets them before and after a test.
 */
#include <atomic>
#include <thread>

#include "diag/log_level.h"
#include "diag_test_support.h"
#include "fixtures/eventually.h"

namespace qm::diag {
namespace {

using log::Level;
using std::chrono::hours;
using std::chrono::milliseconds;

class LevelOverride : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_log_level(Level::Info);
    set_current_log_level(Level::Info);
  }
  void TearDown() override {
    set_base_log_level(Level::Info);
    set_current_log_level(Level::Info);
  }
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
};

TEST_F(LevelOverride, AcceptsTheLevelWordsAndRefusesOthers) {
  struct Case {
    const char* word;
    const char* reply;
  } accepted[] = {{"DEBUG", "debug"}, {" debug ", "debug"}, {"warning", "warn"}, {"off", "off"}, {"Trace", "trace"}};
  for (const Case& c : accepted) {
    auto reply = log_level_set(c.word);
    ASSERT_TRUE(reply) << c.word;
    EXPECT_EQ(*reply, c.reply);
    EXPECT_EQ(log_level_get(), c.reply);
  }
  // Setting the current level directly also ends the override left by "Trace", so the refused
  // words below can be seen to leave both level and deadline alone.
  set_current_log_level(Level::Info);
  for (const char* word : {"verbose", ""}) {
    auto reply = log_level_set(word);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), fmt::format("unknown level '{}' (use error, warn, info, debug or trace)", word));
  }
  EXPECT_EQ(log_level_get(), "info");
  EXPECT_EQ(log_level_override_until(), 0u);

  auto applied = pipeline.capture->with_message("log level override applied");
  // One line per accepted word; the two refused words log nothing under this message.
  ASSERT_EQ(applied.size(), 5u);
  EXPECT_EQ(applied[0].target, QM_TARGET("diag::level"));
  EXPECT_EQ(applied[0].field("level"), "debug");
  EXPECT_EQ(applied[0].field("ttl_h"), "24");
}

TEST_F(LevelOverride, ExpiresAfterTwentyFourHoursOnce) {
  // A base other than the fixture's Info shows that expiry goes back to the base level.
  set_base_log_level(Level::Warn);
  set_current_log_level(Level::Warn);
  ASSERT_TRUE(log_level_set("debug"));
  std::uint64_t until = log_level_override_until();
  EXPECT_EQ(until, clock.clock.unix_ms() + 86'400'000);

  clock.advance(hours(24) - milliseconds(1));
  EXPECT_EQ(log_level_override_check(), Level::Debug);
  // A fresh override starts a fresh 24 hours.
  ASSERT_TRUE(log_level_set("trace"));
  // This reaches the first deadline, but the second override was set 1 ms before it and runs for
  // 24 hours from its own start.
  clock.advance(milliseconds(1));
  EXPECT_EQ(log_level_get(), "trace");
  clock.advance(hours(24));
  EXPECT_EQ(log_level_get(), "warn");
  // The second read finds nothing left to revert, hence the single log line below.
  EXPECT_EQ(log_level_get(), "warn");
  auto reverted = pipeline.capture->with_message("log level override expired; reverted");
  ASSERT_EQ(reverted.size(), 1u);
  EXPECT_EQ(reverted[0].field("level"), "warn");
  EXPECT_EQ(log_level_override_until(), 0u);
}

TEST_F(LevelOverride, AnExpiryNeverUndoesANewerOverride) {
  // A logging thread keeps checking while each override becomes overdue and
  // a new one is set at once: the revert of the old one must never land on
  // the new one.
  std::atomic<std::uint64_t> checks{0};
  // The jthread destructor stops and joins the loop even when an assertion returns early, and the
  // counter is declared first so that it outlives the thread.
  std::jthread checker([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      (void)log_level_override_check();
      checks.fetch_add(1);
    }
  });
  ASSERT_TRUE(log_level_set("debug"));
  for (int i = 0; i < 2000; ++i) {
    // 25 hours put the 24-hour override past due, so the checker may begin a revert just as the
    // next override is set.
    clock.advance(hours(25));
    Level set_to = i % 2 ? Level::Debug : Level::Trace;
    ASSERT_TRUE(log_level_set(i % 2 ? "debug" : "trace"));
    std::uint64_t seen = checks.load();
    // Two more checks are needed: the first to finish may have begun before the new override was
    // set, but the second began after it.
    ASSERT_TRUE(qm::testing::eventually([&] { return checks.load() >= seen + 2; })) << "iteration " << i;
    ASSERT_EQ(current_log_level(), set_to) << "iteration " << i;
    ASSERT_NE(log_level_override_until(), 0u);
  }
}

}  // namespace
}  // namespace qm::diag
