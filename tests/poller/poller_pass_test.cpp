/*
 * Drives the poller one pass at a time against a scripted reader and checks how long it sleeps,
 * what it logs and what it tells the rest of the program. A test queues attach results and ticks
 * on the rig's reader, makes a Poller from the rig's context and calls run_pass, which returns the
 * sleep the pass chose. Back-off, failure counts and the last reported reason live in the poller
 * between passes, so the order of the script decides the result. The cadence and launch rules are
 * also called directly with tables of inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "poller/poller_fixture.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"

namespace qm::poller::test {
namespace {
using namespace std::chrono_literals;
using log::Level;

// Gives the levels in the order logged, for entries whose whole message and target match. A
// message with anything added to it is not counted, and an empty result means that it was never
// logged.
std::vector<Level> levels_of(const qm::testing::LogCapture& logs, const std::string& message) {
  std::vector<Level> out;
  for (const auto& e : logs.events())
    if (e.message == message && e.target == kPollerTarget) out.push_back(e.level);
  return out;
}

// Nothing is queued for the reader, so every attach fails for the same reason. Failures 1 to 12
// sleep 5 s, and 13 and 14 sleep 15 s.
TEST(PollerNoGame, ReportsOncePerReasonAndSlowsDownAfterTwelveFailures) {
  PollerRig rig;
  Poller poller(rig.context);
  std::vector<std::chrono::milliseconds> sleeps;
  for (int i = 0; i < 14; ++i) sleeps.push_back(rig.run_pass(poller));

  std::vector<std::chrono::milliseconds> expected(12, 5s);
  expected.push_back(15s);
  expected.push_back(15s);
  EXPECT_EQ(sleeps, expected);

  std::vector<Level> logged = levels_of(rig.logs, "not attached: deadlock.exe process not found");
  // This has to stop the test on a mismatch, because front() and begin() + 1 below need at least
  // one entry.
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged.front(), Level::Info);
  EXPECT_TRUE(std::all_of(logged.begin() + 1, logged.end(), [](Level l) { return l == Level::Debug; }));

  // Every pass tells the interface and presence, and closes the hotkey gate.
  EXPECT_EQ(rig.status_events.events().size(), 14u);
  for (const Json& status : rig.status_events.payloads()) EXPECT_EQ(status["attached"], false);
  EXPECT_EQ(rig.recorder.count("presence(none)"), 14);
  EXPECT_EQ(rig.recorder.count("hotkey(false,0)"), 14);
  EXPECT_EQ(rig.reader->tick_calls, 0);
}

TEST(PollerNoGame, ANewReasonIsReportedAgainAndAnAttachStartsTheCountOver) {
  PollerRig rig;
  auto& attaches = rig.reader->attaches;
  // The script holds 15 failures, one attach whose read fails, and then nothing, which the reader
  // answers as no game again.
  attaches = {Err(kNoGame), Err("client.dll module not found"), Err(kNoGame)};
  for (int i = 0; i < 12; ++i) attaches.push_back(Err(kNoGame));
  attaches.push_back({});  // the game, then it goes away
  rig.reader->ticks = {failed_tick("read failed")};
  Poller poller(rig.context);

  for (int i = 0; i < 3; ++i) rig.run_pass(poller);
  std::vector<Level> none = levels_of(rig.logs, "not attached: deadlock.exe process not found");
  // The same reason is at Info twice because another came between: a reason is compared with the
  // one just before it, not with all those seen so far.
  EXPECT_EQ(none, (std::vector<Level>{Level::Info, Level::Info}));
  EXPECT_EQ(levels_of(rig.logs, "not attached: client.dll module not found"), std::vector<Level>{Level::Info});

  for (int i = 0; i < 12; ++i) rig.run_pass(poller);
  // The count runs on across different reasons: 3 passes and 12 more make 15.
  EXPECT_EQ(poller.state().attach_failures, 15u);
  EXPECT_EQ(rig.run_pass(poller), 5s);  // the attach pass whose read fails
  EXPECT_EQ(poller.state().attach_failures, 0u);

  // With the old entries gone, the one Info line must come from this pass. It shows that the
  // attach also forgot the last reason, and the 5 s sleep that the count began again.
  rig.logs.clear();
  EXPECT_EQ(rig.run_pass(poller), 5s);
  EXPECT_EQ(levels_of(rig.logs, "not attached: deadlock.exe process not found"), std::vector<Level>{Level::Info});
}

TEST(PollerSchema, RetriesWithAGrowingBackOffWhileTicksGoOn) {
  PollerRig rig;
  rig.reader->attaches = {{}};
  rig.reader->resolved_at_attach = false;
  // Five tries fail and the sixth succeeds.
  rig.reader->resolutions = {false, false, false, false, false, true};
  // With passes 1 s apart, the sixth try at 190 s falls in pass 191, so 200 ticks are enough. The
  // limit of 400 passes below ends the loop if the tries ever stop coming.
  for (int i = 0; i < 200; ++i) rig.reader->ticks.push_back(phase_tick("GameInProgress", true));
  Poller poller(rig.context);
  const MonoTime start = rig.clock.mono();

  int passes = 0;
  while (rig.reader->resolve_times.size() < 6 && passes < 400) {
    EXPECT_EQ(rig.run_pass(poller), 1s);
    ++passes;
  }
  std::vector<std::int64_t> at;
  for (MonoTime t : rig.reader->resolve_times)
    at.push_back(std::chrono::duration_cast<std::chrono::seconds>(t - start).count());
  // Gaps of 10, 20, 40, 60 and 60 seconds.
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 10, 30, 70, 130, 190}));
  // A tick is read in every pass, including those where the schema is still missing.
  EXPECT_EQ(rig.reader->tick_calls, passes);

  std::vector<std::string> next_retry;
  std::vector<std::string> attempts;
  for (const auto& e : rig.logs.events()) {
    if (e.message != "schema not ready yet; backing off before the next client.dll re-scan") continue;
    next_retry.push_back(e.field("next_retry_s").value_or(""));
    attempts.push_back(e.field("attempt").value_or(""));
  }
  // The waits fit a back-off that starts at 5 s and doubles before each use, with a ceiling of 60:
  // 10, 20, 40, then 60 in place of 80.
  EXPECT_EQ(next_retry, (std::vector<std::string>{"10", "20", "40", "60", "60"}));
  EXPECT_EQ(attempts, (std::vector<std::string>{"1", "2", "3", "4", "5"}));

  auto events = rig.logs.events();
  auto found = std::find_if(events.begin(), events.end(),
                            [](const auto& e) { return e.message == "schema recovered after attach; resuming live reads"; });
  ASSERT_NE(found, events.end());
  EXPECT_EQ(found->field("attempt"), "6");
  // Recovery puts the retry state back to its starting values, including the 5 s that the first
  // doubling works from.
  EXPECT_EQ(poller.state().schema_attempts, 0u);
  EXPECT_EQ(poller.state().schema_backoff_s, 5u);
  EXPECT_FALSE(poller.state().last_schema_attempt);
  // The attach, each failed try and the recovery told the interface; while
  // the schema was missing the status said so, and when the next try comes.
  std::vector<Json> last_errors;
  for (const Json& status : rig.status_events.payloads()) last_errors.push_back(status["last_error"]);
  auto note = [](int attempt, int next) {
    return Json(fmt::format("game schema not resolved yet (attempt {}); next try in {} s", attempt, next));
  };
  EXPECT_EQ(last_errors, (std::vector<Json>{nullptr, note(1, 10), note(2, 20), note(3, 40), note(4, 60), note(5, 60),
                                            nullptr}));
}

// GameInProgress gives 1 s even with the match flag off. The flag decides only for other phases: 2
// s in a match, 3 s outside. The phase is compared with case, so the lower-case name counts as any
// other phase.
TEST(PollerCadence, FollowsThePhaseBeforeTheMatchFlag) {
  struct Case {
    const char* phase;
    bool in_match;
    std::chrono::milliseconds sleep;
  };
  for (const Case& c : {Case{"GameInProgress", false, 1s}, Case{"GameInProgress", true, 1s},
                        Case{"PreGameWait", true, 2s}, Case{"PostGame", true, 2s}, Case{"", false, 3s},
                        Case{"gameinprogress", false, 3s}})
    EXPECT_EQ(tick_cadence(phase_tick(c.phase, c.in_match).roster), c.sleep) << c.phase << " " << c.in_match;
}

// Text, a number or a value of the wrong shape does not count as true. White space after the JSON
// is accepted, but any other trailing text makes the whole setting unreadable, and so the window
// stays closed.
TEST(PollerLaunch, OnlyTheLiteralTrueOpensTheWindow) {
  struct Case {
    std::optional<std::string> text;
    bool opens;
  };
  for (const Case& c : {Case{R"({"general":{"autoStartOnGameLaunch":true}})", true},
                        Case{"{\"general\":{\"autoStartOnGameLaunch\":true}} \n", true},
                        Case{R"({"general":{"autoStartOnGameLaunch":"true"}})", false},
                        Case{R"({"general":{"autoStartOnGameLaunch":1}})", false},
                        Case{R"({"general":{"autoStartOnGameLaunch":false}})", false},
                        Case{R"({"general":{}})", false}, Case{R"({"general":true})", false},
                        Case{R"({"general":{"autoStartOnGameLaunch":true}} x)", false}, Case{"[]", false},
                        Case{std::nullopt, false}})
    EXPECT_EQ(auto_start_on_game_launch(c.text), c.opens) << c.text.value_or("(none)");
}

TEST(PollerLaunch, ShowsTheWindowAndOpensTheHotkeyGateAtEveryAttach) {
  qm::test::TempDir dir;
  PollerRig rig;
  auto store = store::app_store_open_at(dir.path() / "app.db");
  rig.use_store(store);
  ASSERT_TRUE(store::settings_set(*store, "preferences", R"({"general":{"autoStartOnGameLaunch":true}})"));
  rig.reader->attaches = {{}, Err(kNoGame), {}};
  // The first attach reads this failed tick in the same pass, so pass 1 both opens and closes the
  // gate. Pass 2 finds no game and pass 3 attaches again.
  rig.reader->ticks = {failed_tick("gone")};
  Poller poller(rig.context);
  for (int i = 0; i < 4; ++i) rig.run_pass(poller);

  EXPECT_EQ(rig.recorder.count("window_show"), 2);
  std::vector<std::string> gate;
  for (const std::string& call : rig.recorder.take())
    if (call.starts_with("hotkey")) gate.push_back(call);
  // Attach, detach, no game, attach.
  EXPECT_EQ(gate, (std::vector<std::string>{"hotkey(true,4242)", "hotkey(false,0)", "hotkey(false,0)",
                                            "hotkey(true,4242)"}));
}

// The whole list of calls is compared, so a step that is added, lost or moved fails the test. The
// hotkey gate comes first because it belongs to the attach, which happens before the pass reads
// its tick.
TEST(PollerTick, RunsTheStepsInOrderAndSendsStatusOnlyToAWindow) {
  PollerRig rig;
  rig.reader->attaches = {{}};
  reader::LiveTick changed = phase_tick("PreGameWait", true);
  changed.roster_changed = true;
  rig.reader->ticks = {changed, changed};
  Poller poller(rig.context);

  EXPECT_EQ(rig.run_pass(poller), 2s);
  EXPECT_EQ(rig.recorder.take(),
            (std::vector<std::string>{"hotkey(true,4242)", "auto_capture", "presence(game)", "party_finder",
                                      "friends_target(4242)", "paste_watch(4242,idle)", "enriched_fold"}));
  EXPECT_EQ(rig.status_events.events().size(), 1u);  // the attach's; no window for the pass's own

  // With a window there, the second changed tick sends a status and the count goes from 1 to 2.
  // Both queued ticks are then used up, so the last pass reads an unchanged roster.
  rig.recorder.bridge = true;
  rig.run_pass(poller);
  EXPECT_EQ(rig.status_events.events().size(), 2u);
  rig.run_pass(poller);  // an unchanged roster outside a match: no status
  EXPECT_EQ(rig.status_events.events().size(), 2u);
}

}  // namespace
}  // namespace qm::poller::test
