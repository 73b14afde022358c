/*
 * Runs a poller one pass at a time and checks what a failed read undoes in the features around it.
 * The rig's reader is scripted to attach and read well in the first pass and to fail in the
 * second; tests put their own state in place between the two. Smaller readers cover a missing
 * process id and a tick that throws. The last test runs the whole engine on a thread and follows
 * it through its log lines.
 */
#include <gtest/gtest.h>

#include "diag/engine.h"
#include "fixtures/eventually.h"
#include "history/manager.h"
#include "livepush/manager.h"
#include "livepush/payloads.h"
#include "poller/poller.h"
#include "poller/poller_fixture.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"

namespace qm::poller::test {
namespace {
using namespace std::chrono_literals;

// A poller attached to a game whose second read fails with "read failed";
// `report_live` then starts a live report of match 77 by account 10.
struct DetachRig : PollerRig {
  // The live-push manager is left unstarted and its queue is kept here, so a message stays there
  // until the test takes it. The history queue is taken over in the same way.
  DetachRig() {
    auto [made, queue] = livepush::livepush_manager_unstarted(store, clock);
    livepush = made;
    pushed = std::make_unique<Receiver<livepush::LivePushMessage>>(std::move(queue));
    context.livepush = livepush;
    use_store(store);
    context.history = history;
    history_rx.emplace(*history->take_receiver());
    reader->attaches = {{}};
    reader->ticks = {phase_tick("GameInProgress", true), failed_tick("read failed")};
  }
  void sign_in(const std::string& steam_id) {
    ASSERT_TRUE(store::settings_set(*store, store::kSteamAccountIdKey, steam_id));
  }
  // After the first pass, whose own steps would end a report they did not
  // start; what the pass told the history worker is dropped.
  void report_live() {
    // Puts a sent report of match 77 by account 10 in place, as if it had just gone out. Both
    // queues are then emptied, so whatever a test finds next comes from the failing pass.
    livepush->state.put({77, 10, clock.mono()});
    while (pushed->try_recv()) {
    }
    while (history_rx->try_recv()) {
    }
  }

  qm::test::TempDir dir;
  // Opened inside dir, which therefore has to be declared first.
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(dir.path() / "app.db");
  std::shared_ptr<livepush::LivePushManager> livepush;
  std::unique_ptr<Receiver<livepush::LivePushMessage>> pushed;
  std::shared_ptr<history::HistoryManager> history = history::history_manager_new();
  std::optional<Receiver<history::HistoryMsg>> history_rx;
};

TEST(PollerDetach, TellsEveryFeatureInOrderAndSleepsFiveSeconds) {
  DetachRig rig;
  // Account 21 is the id less 76561197960265728. The withdrawal below must still name account 10,
  // which sent the report, and not the one signed in now.
  rig.sign_in("76561197960265749");  // a later account (21): the report keeps its own
  Poller poller(rig.context);
  rig.run_pass(poller);
  rig.report_live();
  // Drops the calls of the first pass, so the next take() shows those of the detach alone.
  rig.recorder.take();
  const std::size_t statuses = rig.status_events.events().size();

  EXPECT_EQ(rig.run_pass(poller), 5s);
  // The whole list is compared, so the order counts and an extra call fails too. The
  // classification comes first, with the process id and the error text; stopping the capture comes
  // last.
  EXPECT_EQ(rig.recorder.take(),
            (std::vector<std::string>{"classify(4242,read failed)", "presence_reset", "presence(none)",
                                      "hotkey(false,0)", "friends_lost", "enriched_flush", "capture_stop"}));
  // One detach sends exactly one status, with the process id already cleared and the error kept.
  ASSERT_EQ(rig.status_events.events().size(), statuses + 1);
  const Json status = rig.status_events.payloads().back();
  EXPECT_EQ(status["attached"], false);
  EXPECT_EQ(status["pid"], nullptr);
  EXPECT_EQ(status["last_error"], "read failed");
  EXPECT_EQ(rig.logs.matching(log::Level::Info, "tick read failed, detaching: read failed").size(), 1u);

  auto withdrawal = rig.pushed->try_recv();
  ASSERT_TRUE(withdrawal);
  EXPECT_TRUE(withdrawal->ended);
  EXPECT_EQ(withdrawal->body, livepush::livepush_end_payload(77, 10));
  // The remembered report is forgotten once withdrawn, so a later pass has nothing left to
  // withdraw a second time.
  EXPECT_FALSE(rig.livepush->state.get().last_sent);

  auto reset = rig.history_rx->try_recv();
  ASSERT_TRUE(reset);
  EXPECT_TRUE(std::holds_alternative<history::HistoryMsg::Reset>(reset->kind));

  // The next pass attaches again.
  rig.logs.clear();
  // The script holds a single attach, used up by the first pass, so this one tries again, fails
  // and sleeps as long as before.
  EXPECT_EQ(rig.run_pass(poller), 5s);
  EXPECT_EQ(rig.logs.matching(log::Level::Info, "not attached: ").size(), 1u);
}

TEST(PollerDetach, TheHeroTrackersForgetTheMatch) {
  DetachRig rig;
  reader::LiveTick lobby = phase_tick("HeroSelection", true);
  lobby.roster.edit().match_state.match_mode = "Ranked";
  // This id is 10 above the base number, so the player is account 10.
  lobby.roster.edit().players.push_back({.steam_id = "76561197960265738", .hero_id = 7});
  rig.reader->ticks = {lobby, failed_tick("read failed")};
  Poller poller(rig.context);
  rig.run_pass(poller);
  // The first pass itself must have started the watching; without this check the test would pass
  // even if nothing was ever tracked.
  ASSERT_TRUE(rig.swaps.lobby.get().watching);
  // The build record is filled by hand, so that the failed read has something to clear.
  rig.builds.record.with([](hero_builds::HeroBuildRecord& record) {
    record.tracking = true;
    record.players["1"] = {};
  });

  rig.run_pass(poller);  // the read fails
  EXPECT_FALSE(rig.swaps.lobby.get().watching);
  EXPECT_TRUE(rig.swaps.lobby.get().picks.empty());
  EXPECT_FALSE(rig.builds.record.get().tracking);
  EXPECT_TRUE(rig.builds.record.get().players.empty());
}

// No account is signed in here. Nothing is sent, yet the remembered report is still dropped, and
// one debug line says why.
TEST(PollerDetach, SignedOutForgetsTheReportWithoutWithdrawingIt) {
  DetachRig rig;
  Poller poller(rig.context);
  rig.run_pass(poller);
  rig.report_live();
  rig.run_pass(poller);
  EXPECT_FALSE(rig.pushed->try_recv());
  EXPECT_FALSE(rig.livepush->state.get().last_sent);
  EXPECT_EQ(rig.logs.matching(log::Level::Debug, "live-push: signed out, skipping withdraw for match 77 (TTL covers)")
                .size(),
            1u);
}

// A reader that lost its process id before the read failed.
class PidlessReader final : public PollerReader {
 public:
  // Shows a reader that is attached but has nothing in the last part of the view, where the
  // process id is missing.
  ReaderView view() override { return {true, true, {}}; }
  Result<void> attach() override { return {}; }
  bool resolve() override { return true; }
  reader::LiveTick tick() override { return failed_tick("gone"); }
  void detach(const std::string&) override {}
  reader::ReaderStatus status() override { return {}; }
};

TEST(PollerDetach, WithoutAProcessIdNoClassificationStarts) {
  PollerRig rig;
  rig.context.reader = std::make_shared<PidlessReader>();
  Poller poller(rig.context);
  EXPECT_EQ(rig.run_pass(poller), 5s);
  std::vector<std::string> calls = rig.recorder.take();
  // Only the classification is left out. The capture is still stopped once, so the rest of the
  // detach does not depend on a process id.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("classify"); }), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "capture_stop"), 1);
}

// A reader whose second tick throws, as a fault inside a pass would.
class ThrowingReader final : public PollerReader {
 public:
  // Atomic because the engine's thread counts while the test's thread reads.
  std::atomic<int> ticks{0};
  ReaderView view() override { return {true, true, {1, 2, "b"}}; }
  Result<void> attach() override { return {}; }
  bool resolve() override { return true; }
  reader::LiveTick tick() override {
    // The first tick returns an empty reading, so one full pass goes through before the fault.
    if (++ticks == 2) throw std::runtime_error("fault inside the pass");
    return {};
  }
  void detach(const std::string&) override {}
  reader::ReaderStatus status() override { return {}; }
};

TEST(PollerFailure, AThrowingPassEndsTheEngineWithItsErrorLine) {
  qm::testing::LogCapture logs;
  auto reader = std::make_shared<ThrowingReader>();
  PollerContext context;
  context.reader = reader;
  std::atomic<int> sleeps{0};
  // Returns at once, so the engine goes straight into its second pass; the count shows how many
  // passes reached their sleep.
  context.sleep = [&sleeps](std::chrono::nanoseconds) { ++sleeps; };
  ThreadOwner engines("engines");
  // The thread gets its own copy of the context, but the sleep inside it refers to sleeps, which
  // is declared before engines for that reason.
  diag::engine_spawn(engines, "poller-under-test", [context] { engine_thread_main(context); });

  EXPECT_TRUE(qm::testing::eventually(
      [&] { return !logs.matching(log::Level::Error, "engine thread died from a panic and will not restart").empty(); }));
  ASSERT_EQ(logs.matching(log::Level::Error, "engine thread died from a panic and will not restart").size(), 1u);
  EXPECT_EQ(reader->ticks.load(), 2);
  // Two ticks but one sleep: the throwing pass left the loop before sleeping, and no third pass
  // followed.
  EXPECT_EQ(sleeps.load(), 1);
}

}  // namespace
}  // namespace qm::poller::test
