// The rate-limit pause: the commands' work, the poller's pause step and the
// setting that carries the pauses over a restart.
#include "ingest/pause.h"
#include "ingest/pause_setting.h"
#include "ingest_fixture.h"
#include "store/settings.h"

namespace qm::ingest::testing {
namespace {

using namespace std::chrono_literals;

// A pause copies the account's owed but unsettled matches into its drain. The tests then move the
// clock and call the pause step by hand, checking the drain in memory, the stored setting, the log
// and the events sent to the page.
class PauseTest : public IngestTest {
 protected:
  void owe(std::initializer_list<MatchId> ids) {
    for (MatchId id : ids) ingest_copy_record(*shared_, kAccount, id);
  }
  std::string setting() { return store::settings_get(*store_, kPauseSettingKey).value_or("<none>"); }
  // Copies the list while the state is held. An account without a pause and one with an empty
  // drain both give an empty list, so tests that need the difference also ask
  // ingest_account_paused.
  std::vector<MatchId> drain() {
    return shared_->state.with([](const IngestState& state) {
      auto it = state.pauses.find(kAccount);
      return it == state.pauses.end() ? std::vector<MatchId>{} : it->second.drain;
    });
  }
  // Pause steps every 5 s for `span`, the first one now.
  void ticks_for(std::chrono::seconds span) {
    for (auto passed = 0s; passed < span; passed += 5s) {
      ingest_pause_tick(*shared_);
      clock_.advance(5s);
    }
    ingest_pause_tick(*shared_);
  }
  bool needs_history_open(MatchId id) {
    auto record = matches::match_record_load(*store_, std::to_string(id));
    return record && json_bool(*record, "needsHistoryOpen") == true;
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const Json& payload : events("match_status")) out.push_back(json_dump(payload));
    return out;
  }
};

TEST_F(PauseTest, WithoutAnAccountNothingChanges) {
  EXPECT_EQ(ingest_rate_limit_pause(*shared_, std::optional<AccountId>{}).error(), "Sign in or launch Deadlock first.");
  EXPECT_EQ(ingest_rate_limit_resume(shared_, std::optional<AccountId>{}).error(), "Sign in or launch Deadlock first.");
  EXPECT_EQ(setting(), "<none>");
  EXPECT_FALSE(shared_->sync_running);
}

// Settled matches don't enter the drain, but the account is paused all the same. The 200 s run
// past the 180 s limit without an event or a completion line, as nothing was draining, and the
// matches stay in the queue.
TEST_F(PauseTest, PausingWithNothingUnsettledWaitsWithAnEmptyDrain) {
  store_record(5, "available");
  store_record(6, "unavailable");
  owe({5, 6});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  EXPECT_EQ(setting(), R"({"123":{"paused":true,"drain":[]}})");
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123: rate limit reported, 0 draining").size(), 1u);
  EXPECT_TRUE(ingest_account_paused(*shared_, kAccount));
  ticks_for(200s);
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(log_.matching(log::Level::Info, "drain complete").empty());
  EXPECT_EQ(ingest_pause_queue_snapshot(*shared_, kAccount), (std::set<MatchId>{5, 6}));
}

TEST_F(PauseTest, ASecondPauseReplacesTheDrainAndRestartsTheClock) {
  store_record(5, "played");
  owe({9, 5, 6});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  // The drain is in ascending order whatever the order of owing, and matches 6 and 9, which have
  // no record at all, count as unsettled.
  EXPECT_EQ(drain(), (std::vector<MatchId>{5, 6, 9}));
  ticks_for(170s);
  store_record(6, "available");
  owe({7});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  // The drain is worked out anew: 6 has settled and drops out, while 7 was owed since and joins.
  EXPECT_EQ(drain(), (std::vector<MatchId>{5, 7, 9}));
  EXPECT_EQ(setting(), R"({"123":{"paused":true,"drain":[5,7,9]}})");
  // The second pause came 170 s after the first. If the first clock still ran, its 180 s would be
  // reached early in these steps and the drain would be emptied.
  clock_.advance(5s);
  ticks_for(170s);  // 175 s after the second pause: still draining
  EXPECT_EQ(drain(), (std::vector<MatchId>{5, 7, 9}));
}

TEST_F(PauseTest, ADrainWhoseMatchesSettleCompletesOnce) {
  owe({5, 6});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  // This step sets the time that the 5 s spacing is measured from, so the one 4 s later is ignored
  // although both matches have settled by then.
  ingest_pause_tick(*shared_);
  store_record(5, "available");
  store_record(6, "unavailable");
  clock_.advance(4s);
  ingest_pause_tick(*shared_);  // under 5 s since the last step: nothing looked at
  EXPECT_EQ(drain(), (std::vector<MatchId>{5, 6}));
  clock_.advance(1s);
  // Seven steps run here, yet the completion is logged once. The account stays paused, because
  // only a resume ends the pause.
  ticks_for(30s);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(setting(), R"({"123":{"paused":true,"drain":[]}})");
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123: drain complete").size(), 1u);
  EXPECT_TRUE(ingest_account_paused(*shared_, kAccount));
}

// No match settles for 180 s, so both are handed back to the user: they are marked
// needsHistoryOpen, removed from the queue and the drain, and announced.
TEST_F(PauseTest, AStalledDrainGoesBackToNeedsActionAt180Seconds) {
  store_record(5, "played");
  store_record(6, "deadlock_ingested");
  owe({5, 6});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  ticks_for(175s);
  EXPECT_FALSE(needs_history_open(5));
  clock_.advance(5s);
  ingest_pause_tick(*shared_);
  EXPECT_TRUE(needs_history_open(5));
  EXPECT_TRUE(needs_history_open(6));
  // Each match sends two events, first its own status with the stage, then a plain "played", even
  // for the match stored as "deadlock_ingested".
  EXPECT_EQ(statuses(), (std::vector<std::string>{
                            R"({"match_id":"5","status":"played","stage":"needsHistoryOpen"})",
                            R"({"match_id":"5","status":"played"})",
                            R"({"match_id":"6","status":"deadlock_ingested","stage":"needsHistoryOpen"})",
                            R"({"match_id":"6","status":"played"})",
                        }));
  EXPECT_TRUE(ingest_pause_queue_snapshot(*shared_, kAccount).empty());
  EXPECT_EQ(setting(), R"({"123":{"paused":true,"drain":[]}})");
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123: 2 matches back to Needs Action").size(), 1u);
  // The drain is empty now, so another 200 s must not announce the matches a second time.
  ticks_for(200s);
  EXPECT_EQ(statuses().size(), 4u);
}

TEST_F(PauseTest, AMatchSettlingRestartsTheClock) {
  owe({5, 6});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  ticks_for(170s);
  store_record(5, "available");
  // The step at 175 s is the first to see that match 5 settled, and it restarts the clock. Match 6
  // is therefore still draining at 350 s and is given back at 355 s.
  clock_.advance(5s);
  ticks_for(175s);  // 175 s after 5 settled
  EXPECT_EQ(drain(), (std::vector<MatchId>{6}));
  EXPECT_EQ(setting(), R"({"123":{"paused":true,"drain":[6]}})");
  clock_.advance(5s);
  ingest_pause_tick(*shared_);
  EXPECT_TRUE(drain().empty());
  // Only the stalled match leaves the queue; the settled one stays in it.
  EXPECT_EQ(ingest_pause_queue_snapshot(*shared_, kAccount), (std::set<MatchId>{5}));
}

TEST_F(PauseTest, TimeWithoutTheGameDoesNotCount) {
  owe({5});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  ingest_pause_tick(*shared_);
  // Ten minutes without a step is far more than 180 s, so a clock that counted plain elapsed time
  // would give the match back at the first step after the gap.
  clock_.advance(10min);
  ticks_for(175s);  // the first step after the gap restamps the clock
  EXPECT_EQ(drain(), (std::vector<MatchId>{5}));
  clock_.advance(5s);
  ingest_pause_tick(*shared_);
  EXPECT_TRUE(drain().empty());
}

// Resuming doesn't wait for the drain: what is left in it goes back to the user at once, the
// account disappears from the setting, and an id sync asks the backend for the account's matches.
TEST_F(PauseTest, ResumeDrainsWhatIsLeftForgetsThePauseAndStartsASync) {
  store_record(5, "played");
  owe({5});
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  ASSERT_TRUE(ingest_rate_limit_resume(shared_, kAccount));
  EXPECT_TRUE(needs_history_open(5));
  EXPECT_EQ(setting(), "{}");
  EXPECT_FALSE(ingest_account_paused(*shared_, kAccount));
  EXPECT_TRUE(backend().wait_for(ids_path(kAccount), 1));
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123: resumed, running an id sync").size(), 1u);

  // Resuming an account whose drain is empty announces nothing.
  ASSERT_TRUE(eventually([&] { return !shared_->sync_running.load(); }));
  const auto sent = statuses().size();
  ASSERT_TRUE(ingest_rate_limit_pause(*shared_, kAccount));
  ASSERT_TRUE(ingest_rate_limit_resume(shared_, kAccount));
  EXPECT_EQ(statuses().size(), sent);
  EXPECT_EQ(log_.matching(log::Level::Info, "back to Needs Action").size(), 1u);
  EXPECT_EQ(setting(), "{}");
}

// Account 9 is neither paused nor draining, so only account 123 is restored and logged. Its
// drained matches return to the queue as well, although nothing in this test owed them.
TEST_F(PauseTest, RestoreBringsBackThePausesAndTheirOwedMatchesOnce) {
  ASSERT_TRUE(store::settings_set(*store_, kPauseSettingKey,
                                  R"({"123":{"paused":true,"drain":[5,6]},"9":{"paused":false,"drain":[]}})"));
  ingest_pause_restore(*shared_);
  EXPECT_EQ(drain(), (std::vector<MatchId>{5, 6}));
  EXPECT_TRUE(ingest_account_paused(*shared_, kAccount));
  EXPECT_EQ(ingest_pause_queue_snapshot(*shared_, kAccount), (std::set<MatchId>{5, 6}));
  EXPECT_EQ(log_.matching(log::Level::Info, "ingest pause: account 123 restored (paused=true, 2 draining)").size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Info, "restored").size(), 1u);

  ASSERT_TRUE(store::settings_set(*store_, kPauseSettingKey, R"({"7":{"paused":true}})"));
  ingest_pause_restore(*shared_);  // once per process
  EXPECT_FALSE(shared_->state.get().pauses.contains(7));
}

// A key that isn't an account number is skipped on its own, whereas a fault in the JSON or in a
// record's fields discards every account.
TEST(PauseSetting, KeysMustBeAccountsAndAnyFaultEmptiesTheWholeSetting) {
  // Shows each account as its number, a "p" if paused, and the size of its drain: "81" is account
  // 8, not paused, with one match.
  auto accounts = [](std::string_view text) {
    std::vector<std::string> out;
    for (const auto& [account, record] : pause_setting_read(text))
      out.push_back(std::to_string(account) + (record.paused ? "p" : "") + std::to_string(record.drain.size()));
    return out;
  };
  using V = std::vector<std::string>;
  // 4294967296 is one more than 32 bits hold and is skipped, while 4294967295 just fits. "+7"
  // reads as 7, "1 " fails for its space, an unknown "note" is ignored, and 9 is dropped because
  // it is neither paused nor draining.
  EXPECT_EQ(accounts(R"({"abc":{"paused":true},"-1":{"paused":true},"4294967296":{"paused":true},"":{"paused":true},)"
                     R"("1 ":{"paused":true},"9":{"paused":false,"drain":[]},"+7":{"paused":true},"8":{"drain":[3]},)"
                     R"("4294967295":{"paused":true,"note":[1,{"x":2}]}})"),
            (V{"7p0", "81", "4294967295p0"}));
  EXPECT_EQ(accounts(R"({"7":{"paused":true,"paused":false}})"), V{});
  // Account 7 is well formed here, yet the repeated "drain" of account 8 loses it too.
  EXPECT_EQ(accounts(R"({"7":{"paused":true},"8":{"drain":[1],"drain":[2]}})"), V{});
  EXPECT_EQ(accounts(R"({"7":{"paused":1}})"), V{});
  EXPECT_EQ(accounts(R"({"7":{"paused":true,"drain":[-1]}})"), V{});
  EXPECT_EQ(accounts(R"({"7":{"paused":true,"drain":[1.5]}})"), V{});
  EXPECT_EQ(accounts(R"({"7":[true,[1]]})"), V{});
  EXPECT_EQ(accounts(R"([{"7":{}}])"), V{});
  EXPECT_EQ(accounts(R"({"7":{"paused":true})"), V{});
  EXPECT_EQ(accounts(""), V{});

  EXPECT_EQ(pause_setting_text({}), "{}");
  // Account 1 has nothing worth keeping and isn't written. Account 2 isn't paused but still
  // drains, so it is, with its matches in the order given.
  EXPECT_EQ(pause_setting_text({{1, {false, {}}}, {2, {false, {4, 3}}}, {3, {true, {}}}}),
            R"({"2":{"paused":false,"drain":[4,3]},"3":{"paused":true,"drain":[]}})");
}

}  // namespace
}  // namespace qm::ingest::testing
