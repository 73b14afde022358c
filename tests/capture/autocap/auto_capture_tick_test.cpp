// The auto-capture tick over scripted live ticks and the fake engine: who
// the local player is, when a match recording starts and ends, the health
// check, and the local events on the timeline.
#include <gtest/gtest.h>

#include "autocap_fixture.h"
#include "util/steam_id.h"

namespace qm::capture::testing {
namespace {

using log::Level;
using Requests = std::vector<std::string>;

// Feeds made-up snapshots and events to the auto-capture tick, then checks what the engine was
// asked, what the state holds and what was logged or shown. A tick can hand work to a worker, so a
// test usually ticks, waits for workers_idle and then asserts. The fake engine's answers are
// scripted per request as errors, dropped replies or replies held until release(), which lets a
// test place a tick in the middle of a start or a stop. record_match() brings a test to a running
// recording, and clock_ is moved by hand.
TEST(LocalSlot, FromTheLocalFlagElseFromTheSignedInAccount) {
  // A 64-bit Steam id is a fixed base plus the account number, so account 4242 is looked for in
  // this form.
  const std::string account_id = std::to_string(kSteamId64Base + 4242);
  struct Case {
    const char* what;
    std::vector<reader::LivePlayer> players;
    bool spectating;
    std::optional<std::int32_t> slot;
  };
  // The flag wins even when another player has the account. A leading plus is accepted, but a
  // leading space, a bare account number or a number too large for 64 bits matches nobody.
  // Spectating rules out the match by account, yet not the flag.
  const std::vector<Case> cases = {
      {"local flag wins", {live_player(1, false, account_id), live_player(4, true)}, false, 4},
      {"account", {live_player(1, false, "76561197960270000"), live_player(5, false, account_id)}, false, 5},
      {"plus sign", {live_player(6, false, "+" + account_id)}, false, 6},
      {"bare account number", {live_player(6, false, "4242")}, false, std::nullopt},
      {"overflow", {live_player(6, false, "99999999999999999999999")}, false, std::nullopt},
      {"padded", {live_player(6, false, " " + account_id)}, false, std::nullopt},
      {"spectating", {live_player(6, false, account_id)}, true, std::nullopt},
      {"spectating, local flag", {live_player(2, true)}, true, 2},
  };
  for (const Case& c : cases) {
    reader::LiveSnapshot s;
    s.players = c.players;
    s.spectating = c.spectating;
    EXPECT_EQ(local_slot_find(s, 4242), c.slot) << c.what;
  }
  reader::LiveSnapshot s;
  s.players = {live_player(6, false, account_id)};
  // With no signed-in account there is nothing to compare, even though a player with that id is
  // present.
  EXPECT_EQ(local_slot_find(s, std::nullopt), std::nullopt);
}

TEST(RecordingOffset, TruncatesAndSaturates) {
  // 1.2349 s is 1234.9 ms and is cut to 1234, not rounded. Negative values are cut towards zero
  // too, so -1.9 gives -1.
  EXPECT_EQ(recording_offset_ms(1.2349), 1234);
  EXPECT_EQ(recording_offset_ms(-0.0019), -1);
  // Converting a NaN or a value out of range straight to an integer is undefined in C++, so both
  // have to be caught before the cast.
  EXPECT_EQ(recording_offset_ms(std::nan("")), 0);
  EXPECT_EQ(recording_offset_ms(1e300), std::numeric_limits<std::int64_t>::max());
}

TEST_F(AutoCaptureTest, AMatchStartRecordsIntoTheMatchFile) {
  record_match();
  // The file is named after the match id of the tick.
  EXPECT_EQ(engine_.requests(), Requests{"StartRecording rec_31415926.mp4"});
  EXPECT_EQ(with_state([](const AutoCaptureState& s) { return s.recording_path; }),
            matches_dir() / "rec_31415926.mp4");
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: recording started → ").size(), 1u);
}

TEST_F(AutoCaptureTest, NoStartWhileSpectatingOrWithoutAValidMode) {
  reader::LiveSnapshot spectating = live_match();
  spectating.spectating = true;
  // Both ticks carry a match_start event, so it is the spectating flag and the invalid mode that
  // hold the recording back.
  tick(spectating, {live_event("match_start")});
  tick(live_match("31415926", "WaitingForPlayers", "invalid"), {live_event("match_start")});
  // Waited for first, because a start still on its way through a worker would not show in the
  // request list yet.
  EXPECT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_TRUE(engine_.requests().empty());
}

// One tick given while match 31415926 is being recorded, and what should come of it.
struct ContextCase {
  const char* what;
  reader::LiveSnapshot tick;
  const char* reason;  // nullptr: the match goes on
};

TEST_F(AutoCaptureTest, TheMatchContextIsLostByTheFirstRuleThatApplies) {
  // An empty id and "0" count as no match at all, and another id counts just when its mode is
  // valid, so the last three cases leave the recording running.
  const std::vector<ContextCase> cases = {
      {"abandoned", live_match("31415926", "Abandoned"), "match abandoned"},
      {"another match", live_match("27182818", "PreGame"), "different match started"},
      {"empty id", live_match(""), nullptr},
      {"id 0", live_match("0"), nullptr},
      {"another id, invalid mode", live_match("27182818", "PreGame", "none"), nullptr},
  };
  for (const ContextCase& c : cases) {
    record_match();
    // Cleared so that the first matching line below belongs to this case and not to an earlier
    // one.
    log_.clear();
    tick(c.tick);
    ASSERT_TRUE(workers_idle());
    EXPECT_EQ(recording(), c.reason == nullptr) << c.what;
    if (c.reason) {
      EXPECT_EQ(log_.matching(Level::Info, "auto-capture: match context lost (")[0],
                fmt::format("auto-capture: match context lost ({}); ending capture for match 31415926", c.reason))
          << c.what;
    }
    // End what is left so the next case starts afresh.
    tick(live_match("31415926", "PostGame"), {live_event("match_end")});
    ASSERT_TRUE(workers_idle());
  }
}

TEST_F(AutoCaptureTest, TheHideoutEndsTheRecordingOnItsThirdTick) {
  record_match();
  // The hideout looks like the same match still in progress; the invalid mode is what gives it
  // away.
  const reader::LiveSnapshot hideout = live_match("31415926", "GameInProgress", "invalid");
  tick(hideout);
  tick(hideout);
  tick(live_match("31415926", "PreGame", "invalid"));  // another phase starts the count again
  tick(hideout);
  tick(hideout, {live_event("kill", "31415926", 3)});  // not recorded during a hideout tick
  EXPECT_TRUE(recording());
  EXPECT_TRUE(with_state([](const AutoCaptureState& s) { return s.match_events.empty(); }));
  // The third hideout tick in a row since the PreGame one: the count ran 1, 2, then began again
  // with 1, 2, 3. A single odd tick during a match therefore does not end its recording.
  tick(hideout);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_EQ(log_.matching(Level::Info, "(hideout, debounced)").size(), 1u);
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording rec_31415926.mp4", "StopRecording", "Stop"}));
}

// The tick keeps its verdict on the modes from one tick to the next; each
// change of a label, with no recording start or end between to clear it,
// is judged afresh.
TEST_F(AutoCaptureTest, TheModesAreJudgedAgainWheneverALabelChanges) {
  // One invalid label of the two is enough to prevent a start.
  tick(live_match("31415926", "GameInProgress", "Normal", "invalid"));
  EXPECT_TRUE(workers_idle());
  EXPECT_TRUE(engine_.requests().empty());

  // The bytes C2 A0 are a no-break space. Once trimmed, the label is "Ranked", both modes are
  // valid, and the recording starts without any match_start event.
  tick(live_match("31415926", "GameInProgress", "Normal", "\xC2\xA0Ranked "));  // white space around is no change
  ASSERT_TRUE(eventually([&] { return started(); }));
  ASSERT_TRUE(workers_idle());

  tick(live_match("27182818", "PreGame", "Normal", " none"));  // another match, but no valid mode
  // Now the other label is the invalid one, in capitals. Neither this nor the padded " none"
  // before it lets the new id count as a different match.
  tick(live_match("27182818", "PreGame", "INVALID", "Ranked"));
  EXPECT_TRUE(workers_idle());
  EXPECT_TRUE(recording());

  // With both labels valid the same id is taken seriously, and the running recording ends.
  tick(live_match("27182818", "PreGame", "Normal", "Ranked"));
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: match context lost (different match started)").size(), 1u);
}

TEST_F(AutoCaptureTest, AManualRecordingIsNeverJudgedByTheMatch) {
  // The state is set by hand and the engine knows of no recording, so the empty request list at
  // the end shows that the ticks neither stopped anything nor started anything.
  with_state([&](AutoCaptureState& s) {
    s.recording = s.manual = true;
    s.match_id = "manual1700000000000";
    return 0;
  });
  tick(live_match("31415926", "Abandoned"));
  tick(live_match("27182818"));
  EXPECT_TRUE(workers_idle());
  EXPECT_TRUE(recording());
  EXPECT_TRUE(engine_.requests().empty());
}

TEST_F(AutoCaptureTest, ThreeFailedStartsOfAMatchThenNoMore) {
  for (int i = 0; i < 3; ++i) engine_.script("StartRecording", {.error = "capture not started"});
  // Five ticks for three scripted failures, so a fourth attempt would show up as a fourth request.
  for (int i = 0; i < 5; ++i) {
    tick(live_match());
    // A try has to finish before the next tick, which would otherwise meet a start still under
    // way.
    ASSERT_TRUE(workers_idle());
  }
  EXPECT_EQ(engine_.requests(), Requests(3, "StartRecording rec_31415926.mp4"));
  EXPECT_EQ(with_state([](const AutoCaptureState& s) { return s.failed_start_count; }), 3u);
  // The user is told once for the match, while the log keeps a line for each of the three
  // failures.
  EXPECT_EQ(events_named("capture_error"), std::vector<Json>{"Recording failed to start: capture not started"});
  EXPECT_EQ(log_.matching(Level::Warn, "auto-capture: start_recording failed: capture not started").size(), 3u);
  // Only the ticks that really tried logged the late start.
  EXPECT_EQ(log_.matching(Level::Info, "attached mid-match (31415926); starting recording late").size(), 3u);

  engine_.script("StartRecording", {.error = "no encoder"});
  tick(live_match("27182818"));
  ASSERT_TRUE(workers_idle());
  // The count belongs to a match id, so a new match begins again at 1 and its first failure is
  // shown again.
  EXPECT_EQ(with_state([](const AutoCaptureState& s) { return s.failed_start_count; }), 1u);
  EXPECT_EQ(events_named("capture_error").size(), 2u);
  EXPECT_EQ(events_named("capture_error").back(), "Recording failed to start: no encoder");
}

TEST_F(AutoCaptureTest, ARetryWritesToItsOwnFileAndAKeptRecordingIsNeverOverwritten) {
  write_file(matches_dir() / "rec_31415926.mp4", "the full match kept last time");
  write_file(matches_dir() / "rec_31415926_2.mp4", "");  // an empty file holds nothing
  engine_.script("StartRecording", {.error = "busy"});
  tick(live_match());
  ASSERT_TRUE(workers_idle());
  write_file(matches_dir() / "rec_31415926_2.mp4", "what the failed start left");
  tick(live_match());
  ASSERT_TRUE(eventually([&] { return started(); }));
  // The first try passes over the plain name, which holds a kept recording, and takes the empty
  // _2. The retry uses _2 again although it is no longer empty, since what lies there came from
  // this recording's own failed start.
  EXPECT_EQ(engine_.requests(), Requests(2, "StartRecording rec_31415926_2.mp4"));
  EXPECT_EQ(read_file(matches_dir() / "rec_31415926.mp4"), "the full match kept last time");
}

TEST_F(AutoCaptureTest, RecordFullMatchIsLatchedAtTheStart) {
  prefs({{"enabled", true}, {"recordFullMatch", true}});
  record_match();
  // Switched off while the match is being recorded. The running recording keeps the value it
  // started with, so the file is still there after the match ends.
  prefs({{"enabled", true}, {"recordFullMatch", false}});
  tick(live_match());
  EXPECT_TRUE(with_state([](const AutoCaptureState& s) { return s.record_full_match; }));
  tick(live_match("31415926", "PostGame"), {live_event("match_end")});
  ASSERT_TRUE(workers_idle());
  EXPECT_TRUE(fs::exists(matches_dir() / "rec_31415926.mp4"));
  const std::string saved = "Full match saved: " + (matches_dir() / "rec_31415926.mp4").string();
  EXPECT_EQ(status_texts(), std::vector<Json>{status_text("INFO", saved)});
  // The message is shown as a status and not written to the log as well.
  EXPECT_EQ(logged(saved), 0u);
}

TEST_F(AutoCaptureTest, TheHealthCheckGoesOnceOnTheFirstTickAfterTenSeconds) {
  record_match();
  // One millisecond short of ten seconds, so this tick must not ask for a check.
  clock_.advance(9999ms);
  tick(live_match());
  clock_.advance(2500ms);  // 12.499 s
  tick(live_match());
  clock_.advance(5s);
  tick(live_match());
  EXPECT_TRUE(engine_.wait_requests(2));
  EXPECT_TRUE(workers_idle());
  // The check carries the whole seconds recorded so far, 12 from 12.499. The tick at 17.499 s adds
  // no second one.
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording rec_31415926.mp4", "HealthCheck 12"}));
}

TEST_F(AutoCaptureTest, LocalEventsGoOnTheTimelineOnlyOnceTheStartIsConfirmed) {
  // The held answer leaves the recording claimed but not confirmed, so there is no clock yet to
  // place an event by.
  engine_.script("StartRecording", {.hold = true});
  tick(live_match(), {live_event("match_start")});
  tick(live_match(), {live_event("kill", "31415926", 3)});  // before the engine confirmed
  engine_.release();
  ASSERT_TRUE(eventually([&] { return started(); }));
  // Time runs from the confirmation, which makes the offset of the next events 1500 ms.
  clock_.advance(1500ms);
  tick(live_match(), {live_event("kill", "31415926", 3), live_event("kill", "31415926", 8),
                      live_event("death", "31415926"), live_event("assist", "31415926", 3)});
  const auto events = with_state([](const AutoCaptureState& s) { return s.match_events; });
  // The local player is in slot 3, so the kill by slot 8 and the death do not appear, and neither
  // does the kill from before the confirmation.
  EXPECT_EQ(events, (std::vector<MatchEventRecord>{{"kill", 3, 100.0, 1500}, {"assist", 3, 100.0, 1500}}));
  EXPECT_TRUE(with_state([](const AutoCaptureState& s) { return s.triggers.pending_highlight.has_value(); }));
  EXPECT_EQ(with_state([](const AutoCaptureState& s) { return s.hero_id; }), 7u);
}

TEST_F(AutoCaptureTest, SwitchingAutoCaptureOffDeletesTheRecordingAndSaysSo) {
  record_match();
  tick(live_match(), {live_event("kill", "31415926", 3)});
  // Nothing happens at this point; the following tick reads the setting and stops the recording.
  prefs({{"enabled", false}});
  tick(live_match());
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  // The highlight left by the kill goes with the recording, so no clip can be cut later from a
  // deleted file.
  EXPECT_FALSE(with_state([](const AutoCaptureState& s) { return s.triggers.pending_highlight.has_value(); }));
  EXPECT_FALSE(fs::exists(matches_dir() / "rec_31415926.mp4"));
  EXPECT_EQ(status_texts(), std::vector<Json>{status_text("INFO", "Game recording disabled — capture stopped.")});
  EXPECT_EQ(logged("Game recording disabled — capture stopped."), 0u);
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: recording disabled; recorder stopped").size(), 1u);
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording rec_31415926.mp4", "StopRecording", "Stop"}));
}

// The game going away mid-match ends it as its own end would, and the
// recording stays: what the fake engine wrote cannot be read, so it is
// left where it is rather than listed.
TEST_F(AutoCaptureTest, ADetachFinishesTheMatchAndKeepsTheRecording) {
  record_match();
  auto_capture_detach(*capture_);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_TRUE(fs::exists(matches_dir() / "rec_31415926.mp4"));
  EXPECT_EQ(log_.matching(Level::Info, "auto-capture: the game went away during match 31415926; the recording is kept")
                .size(),
            1u);
  auto_capture_detach(*capture_);  // nothing records: nothing happens
  EXPECT_TRUE(workers_idle());
  // Start, StopRecording and Stop from the first detach; the second one added nothing.
  EXPECT_EQ(engine_.requests().size(), 3u);
}

TEST_F(AutoCaptureTest, AFailedStopRecordingKeepsTheStatesPath) {
  record_match();
  // With both stop requests failing, the engine gives no path for the finished file. The path
  // stored in the state is what remains, and the file must still be there.
  engine_.script("StopRecording", {.error = "no recording in progress"});
  engine_.script("Stop", {.error = "output would not stop"});
  auto_capture_detach(*capture_);
  ASSERT_TRUE(workers_idle());
  EXPECT_TRUE(fs::exists(matches_dir() / "rec_31415926.mp4"));
  EXPECT_EQ(log_.matching(Level::Warn, "auto-capture: engine teardown failed: output would not stop").size(), 1u);
}

TEST_F(AutoCaptureTest, ADroppedOrMissingEngineStillEndsTheStop) {
  record_match();
  // The answer is lost and not an error; the stop must not wait for it forever.
  engine_.script("StopRecording", {.drop = true});
  auto_capture_detach(*capture_);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());

  record_match();
  // Here the request cannot even be delivered. The state still returns to not recording, and the
  // single warning comes from this second round, since the first one's Stop was answered.
  engine_.close();
  auto_capture_detach(*capture_);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_EQ(log_.matching(Level::Warn, "engine teardown failed: capture engine thread is gone").size(), 1u);
}

TEST_F(AutoCaptureTest, ASlowStopDoesNotEndTheNextMatchsRecording) {
  record_match();
  engine_.script("StopRecording", {.hold = true});
  tick(live_match("31415926", "PostGame"), {live_event("match_end")});
  // Makes sure that the stop has reached the engine before the next match begins.
  ASSERT_TRUE(engine_.wait_requests(2));
  tick(live_match("27182818"), {live_event("match_start", "27182818")});  // while the stop is still in the engine
  // The new start waits behind the unfinished stop instead of overtaking it.
  EXPECT_EQ(engine_.requests().size(), 2u);
  engine_.release();
  ASSERT_TRUE(eventually([&] { return started(); }));
  ASSERT_TRUE(workers_idle());
  // The new start comes after Stop. Were it sent between StopRecording and Stop, the old match's
  // Stop would end the new recording.
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording rec_31415926.mp4", "StopRecording", "Stop",
                                          "StartRecording rec_27182818.mp4"}));
  EXPECT_TRUE(engine_.recording());
  EXPECT_TRUE(recording());
}

TEST_F(AutoCaptureTest, ALateConfirmationDoesNotStartTheNextRecordingsClock) {
  engine_.script("StartRecording", {.hold = true});
  tick(live_match(), {live_event("match_start")});
  // The first start must have taken its held answer before the error is scripted, so that the
  // error goes to the second start.
  ASSERT_TRUE(engine_.wait_requests(1));
  // Ends the first recording's claim while its start is still unanswered.
  tick(live_match("31415926", "Abandoned"));
  engine_.script("StartRecording", {.error = "a recording is already in progress"});
  tick(live_match("27182818"), {live_event("match_start", "27182818")});
  engine_.release();
  ASSERT_TRUE(workers_idle());
  // The first start's answer found its claim gone; only the second counts.
  EXPECT_FALSE(started());
  EXPECT_EQ(with_state([](const AutoCaptureState& s) { return s.failed_start_match_id; }), "27182818");
}

TEST_F(AutoCaptureTest, NoEngineRequestIsMadeUnderTheStateLock) {
  std::vector<std::string> held;
  std::mutex held_mutex;
  engine_.on_request = [&](const std::string& request) {
    // Tried from inside the engine's handling of the request. Someone else may hold the lock for a
    // moment, so it is retried for up to 5 s; a caller that kept it while waiting for the answer
    // would hold it throughout.
    if (eventually([&] { return capture_->try_lock().owns_lock(); }, 5s)) return;
    std::lock_guard lock(held_mutex);
    held.push_back(request);
  };
  prefs({{"enabled", true}, {"captureKills", false}});  // the kill goes on the timeline, no clip is cut
  record_match();
  // Past the ten seconds of the health check, which makes it one of the four requests: start,
  // check, StopRecording and Stop.
  clock_.advance(11s);
  tick(live_match(), {live_event("kill", "31415926", 3)});
  tick(live_match("31415926", "PostGame"), {live_event("match_end")});
  ASSERT_TRUE(workers_idle());
  // The last request must be through before the callback is removed, as the callback refers to
  // variables local to this test.
  ASSERT_TRUE(engine_.wait_answered(4));
  engine_.on_request = nullptr;
  EXPECT_EQ(engine_.requests().size(), 4u);
  EXPECT_TRUE(held.empty()) << held.front();
}

TEST_F(AutoCaptureTest, AWorkerThatCannotStartIsLoggedAndResetsTheState) {
  // The tick hands its start to the engine and then fails to get the thread that would wait for
  // the answer.
  refuse_threads_ = true;
  tick(live_match("31415926", "PreGame"), {live_event("match_start")});
  EXPECT_FALSE(recording());
  EXPECT_EQ(log_.matching(Level::Error, "auto-capture: failed to spawn thread: ").size(), 1u);
  // The start that had joined the lane is followed by a stop.
  ASSERT_TRUE(engine_.wait_answered(3));
  // Resetting the state alone would leave the engine recording with nobody to end it, hence the
  // two stop requests after the start.
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording rec_31415926.mp4", "StopRecording", "Stop"}));
  EXPECT_FALSE(engine_.recording());
}

}  // namespace
}  // namespace qm::capture::testing
