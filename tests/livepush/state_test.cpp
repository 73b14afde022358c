/*
 * Feeds snapshots to livepush_on_tick and reads the messages it queues; the manager is made
 * without starting its worker, so the test holds the receiving end. The state remembers the last
 * report between ticks: a match is reported at once, then each minute, and an end message follows
 * when it is left, replaced or switched off. Signing out or pausing drops the report without an
 * end message. Time passes by advancing a manual clock, and sent() empties the queue, so a check
 * covers what was queued since the one before.
 */
#include <gtest/gtest.h>

#include "fixtures/backend_world.h"
#include "fixtures/dispatch.h"
#include "fixtures/log_capture.h"
#include "livepush/commands.h"
#include "livepush/manager.h"
#include "livepush/payloads.h"
#include "store/settings.h"

namespace qm::livepush {
namespace {

using qm::testing::BackendWorld;
using std::chrono::seconds;

// Meets every condition for a report, so a test can spoil a single one. The local player comes
// first, which the table of inactive ticks relies on.
LiveSnapshot in_progress(const std::string& match_id) {
  LiveSnapshot s;
  s.match_state = {match_id, "GameInProgress", "Normal", "Ranked", 125.5f, std::nullopt};
  s.players = {{"76561197960265738", "me", 7, 2, 1, 0, 0, 900, 3, true},
               {"76561197960265739", "them", 8, 3, 0, 1, 0, 800, 2, false}};
  return s;
}

// The publication state over synthetic ticks; what it queues is read
// straight from the worker's channel.
class LiveReportState : public ::testing::Test {
 protected:
  LiveReportState() : w(BackendWorld::get()) {
    auto [made, receiver] = livepush_manager_unstarted(w.store, clock);
    manager = made;
    queued = std::make_unique<Receiver<LivePushMessage>>(std::move(receiver));
    // The world comes from get() and is not built here, so the account and the switch are set anew
    // for each test.
    w.sign_in("76561197960265738");  // account 10
    set_live_push(true);
  }

  void set_live_push(bool on) {
    ASSERT_TRUE(store::preferences_set(*w.store, Json{{"social", {{"liveGamePush", on}}}}));
  }
  void tick(const LiveSnapshot& snapshot) { livepush_on_tick(*manager, snapshot); }

  // Everything queued since the last look: "report N" or "end N".
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    while (auto m = queued->try_recv()) {
      out.push_back(fmt::format("{} {}", m->ended ? "end" : "report", m->match_id));
      // The body has to be JSON and name the same match as the message that carries it.
      auto body = json_parse(m->body);
      EXPECT_TRUE(body);
      if (body) EXPECT_EQ((*body)["matchId"], m->match_id);
      // Keeps the newest body, also through later calls that find the queue empty. Some tests call
      // sent() just to fill it.
      last_body = m->body;
    }
    return out;
  }
  using Sent = std::vector<std::string>;

  BackendWorld& w;
  ManualClock clock;
  std::shared_ptr<LivePushManager> manager;
  std::unique_ptr<Receiver<LivePushMessage>> queued;
  std::string last_body;
  qm::testing::LogCapture log;
};

TEST_F(LiveReportState, ReportAtOnceThenEachMinute) {
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{"report 123"});
  EXPECT_EQ(last_body, livepush_update(in_progress("123"), 123, 10));
  // Ticks at 1 to 59 seconds stay quiet; the one at 60 seconds is due.
  for (int i = 0; i < 59; ++i) {
    clock.advance(seconds(1));
    tick(in_progress("123"));
  }
  EXPECT_EQ(sent(), Sent{});
  clock.advance(seconds(1));
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{"report 123"});
}

TEST_F(LiveReportState, TheReporterStaysWithTheReport) {
  tick(in_progress("123"));
  // Subtracting 76561197960265728 gives account 20. The running report keeps account 10, with
  // which it began, and the next match takes the new one.
  w.sign_in("76561197960265748");  // another account, 20
  clock.advance(seconds(60));
  tick(in_progress("123"));
  sent();
  EXPECT_NE(last_body.find(R"("reporterAccountId":10)"), std::string::npos);
  tick(in_progress("124"));
  EXPECT_EQ(sent(), (Sent{"end 123", "report 124"}));
  EXPECT_NE(last_body.find(R"("reporterAccountId":20)"), std::string::npos);
}

TEST_F(LiveReportState, ANewMatchEndsTheOldOneFirst) {
  tick(in_progress("123"));
  // A leading plus sign is accepted, and the match id goes out as 456.
  tick(in_progress("+456"));
  EXPECT_EQ(sent(), (Sent{"report 123", "end 123", "report 456"}));
}

TEST_F(LiveReportState, LeavingTheMatchWithdrawsOnce) {
  tick(in_progress("123"));
  LiveSnapshot after = in_progress("123");
  after.match_state.game_phase = "PostGame";
  tick(after);
  tick(after);
  // The phase is compared exactly, so the trailing blank keeps this from counting as a running
  // match.
  after.match_state.game_phase = "GameInProgress ";
  tick(after);
  EXPECT_EQ(sent(), (Sent{"report 123", "end 123"}));
  EXPECT_EQ(last_body, livepush_end_payload(123, 10));
}

TEST_F(LiveReportState, WhatMakesATickInactive) {
  std::vector<std::function<void(LiveSnapshot&)>> spoil = {
      [](LiveSnapshot& s) { s.match_state.match_id = "0"; },
      [](LiveSnapshot& s) { s.match_state.match_id = ""; },
      [](LiveSnapshot& s) { s.match_state.match_id = "12a"; },
      [](LiveSnapshot& s) { s.match_state.match_id = "+0"; },
      [](LiveSnapshot& s) { s.match_state.game_mode = "none"; },
      [](LiveSnapshot& s) { s.match_state.match_mode = "Invalid"; },
      [](LiveSnapshot& s) { s.spectating = true; },
      [](LiveSnapshot& s) { s.players[0].is_local = false; },
      [](LiveSnapshot& s) { s.players.clear(); },
  };
  for (std::size_t i = 0; i < spoil.size(); ++i) {
    LiveSnapshot bad = in_progress("123");
    spoil[i](bad);
    tick(bad);
    EXPECT_EQ(sent(), Sent{}) << i;  // nothing live: nothing to do
    // Reported at once although the clock stands still: the end message of the row before has also
    // cleared the memory of the last report. That lets the rows follow each other in one fixture.
    tick(in_progress("123"));
    tick(bad);
    EXPECT_EQ(sent(), (Sent{"report 123", "end 123"})) << i;
  }
}

TEST_F(LiveReportState, APausedMatchGoesQuietWithoutAnEndMessage) {
  tick(in_progress("123"));
  manager->paused_match_id->store(456);
  tick(in_progress("456"));  // the report of 123 is dropped, not withdrawn
  // The memory of match 123 is gone, so no later tick can send an end message for it.
  EXPECT_FALSE(manager->state.get().last_sent);
  tick(in_progress("456"));
  clock.advance(seconds(60));
  tick(in_progress("456"));
  EXPECT_EQ(sent(), Sent{"report 123"});

  tick(in_progress("123"));  // another match reports again
  // The pause holds for the match id stored, so match 123 is reported at once, with no minute to
  // wait after the dropped report.
  EXPECT_EQ(sent(), Sent{"report 123"});
  manager->paused_match_id->store(123);
  tick(in_progress("123"));
  LiveSnapshot after = in_progress("123");
  after.match_state.game_phase = "PostGame";
  tick(after);  // nothing live any more: nothing to withdraw
  EXPECT_EQ(sent(), Sent{});
}

TEST_F(LiveReportState, SwitchingTheFeatureOff) {
  tick(in_progress("123"));
  set_live_push(false);
  // The setting alone sends nothing; applying it queues the end message right away, without
  // waiting for a tick.
  livepush_apply(*manager, w.store.get());
  EXPECT_EQ(sent(), (Sent{"report 123", "end 123"}));
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{});

  set_live_push(true);
  livepush_apply(*manager, w.store.get());
  EXPECT_EQ(sent(), Sent{});  // the next tick publishes, not the command
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{"report 123"});
}

TEST_F(LiveReportState, SignedOutReportsAreLeftToExpire) {
  tick(in_progress("123"));
  w.sign_out();
  // Without an account there is no one to withdraw the report for, so it is dropped with a debug
  // line in place of an end message.
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{"report 123"});
  EXPECT_EQ(log.matching(log::Level::Debug, "live-push: signed out, skipping withdraw for match 123 (TTL covers)").size(),
            1u);
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{});
}

TEST_F(LiveReportState, DetachingWithdraws) {
  // Nothing is live yet, so this queues nothing, and neither does the second of the two calls
  // below.
  livepush_withdraw(*manager);
  tick(in_progress("123"));
  livepush_withdraw(*manager);
  livepush_withdraw(*manager);
  EXPECT_EQ(sent(), (Sent{"report 123", "end 123"}));
  tick(in_progress("123"));
  w.sign_out();
  livepush_withdraw(*manager);
  EXPECT_EQ(sent(), Sent{"report 123"});
  EXPECT_EQ(log.matching(log::Level::Debug, "skipping withdraw for match 123").size(), 1u);
}

TEST_F(LiveReportState, ATickReadBeforeTheSwitchPublishesNothing) {
  tick(in_progress("123"));
  // Makes the next report due. Otherwise the reading would send nothing anyway, and the test would
  // prove nothing.
  clock.advance(seconds(60));
  LivePushReading stale = livepush_read(w.store.get(), *manager, in_progress("123"));
  ASSERT_TRUE(stale.active_match);
  set_live_push(false);
  livepush_apply(*manager, w.store.get());
  // The reading was taken while the feature was on and still holds an active match. The commit has
  // to notice the switch made in between, or it would report the match again after its end
  // message.
  livepush_commit(*manager, stale, in_progress("123"));
  EXPECT_EQ(sent(), (Sent{"report 123", "end 123"}));
  tick(in_progress("123"));
  EXPECT_EQ(sent(), Sent{});
}

TEST_F(LiveReportState, WithoutTheManagerOrTheStoreNothingHappens) {
  // This app has no manager, and the command still answers with success and null.
  shell::AppHandle bare = qm::test::test_app_handle();
  commands::CommandTable table;
  register_livepush_commands(table);
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, bare, "livepush_apply", Json::object()),
            (qm::testing::CommandAnswer{true, nullptr}));

  // With a null store a tick and a withdrawal both pass without queuing a message.
  auto [storeless, storeless_queue] = livepush_manager_unstarted(nullptr, clock);
  livepush_on_tick(*storeless, in_progress("123"));
  livepush_withdraw(*storeless);
  EXPECT_FALSE(storeless_queue.try_recv());
  EXPECT_EQ(sent(), Sent{});
  tick(in_progress("123"));
  // The feature counts as off, which would call for an end message, but no account can be read
  // either, so the withdrawal is skipped and logged.
  livepush_apply(*manager, nullptr);  // no store: off, and not signed in
  EXPECT_EQ(sent(), Sent{"report 123"});
  EXPECT_EQ(log.matching(log::Level::Debug, "skipping withdraw for match 123").size(), 1u);
}

}  // namespace
}  // namespace qm::livepush
