// The record key through `capture_save_clip` and the real dispatcher: a
// manual recording started, saved whole as one clip by the real ffmpeg, a
// refusal, a mark in a match recording, the failure texts, a failed save
// that keeps the recording, and two presses faster than the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "autocap_fixture.h"
#include "capture/commands/engine_commands.h"
#include "capture/commands/record_key_command.h"
#include "capture/ffmpeg/probe.h"
#include "capture/store/clip_rows.h"
#include "capture/triggers/manual_capture.h"
#include "capture/triggers/manual_recording.h"
#include "fixtures/dispatch.h"
#include "prepared_recording.h"

namespace qm::capture::testing {
namespace {

using qm::testing::CommandAnswer;
using Requests = std::vector<std::string>;

const CommandAnswer kNull{true, nullptr};

class RecordKeyTest : public AutoCaptureTest {
 protected:
  RecordKeyTest() {
    engine_.recording_bytes = prepared_recording_bytes();
    register_record_key_command(table_);
  }

  CommandAnswer press(const shell::AppHandle& app) {
    return qm::testing::dispatch_and_wait(table_, app, "capture_save_clip", Json::object());
  }
  CommandAnswer press() { return press(app_); }

  std::string stamp() const { return std::to_string(clock_.unix_ms()); }
  fs::path manual_file() const { return matches_dir() / ("rec_manual_" + stamp() + ".mp4"); }
  std::vector<ClipRecord> clips() { return clip_rows_query(*store_, "ORDER BY id ASC").value(); }
  void set_state(const std::function<void(AutoCaptureState&)>& change) {
    with_state([&](AutoCaptureState& s) {
      change(s);
      return 0;
    });
  }

  commands::CommandTable table_;
};

TEST_F(RecordKeyTest, APressStartsAManualRecordingAndTheSecondSavesItWholeAsOneClip) {
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(eventually([&] { return started(); }));
  ASSERT_TRUE(workers_idle());
  const fs::path file = manual_file();
  EXPECT_EQ(engine_.requests(), Requests{"StartRecording " + file.filename().string()});
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(with_state([](const AutoCaptureState& s) { return std::tuple(s.recording, s.manual, s.match_id); }),
            std::tuple(true, true, "manual" + stamp()));
  const std::string started_text = "Manual recording started — press the record key again to save.";
  const Json started_line = status_text("INFO", started_text);
  EXPECT_EQ(status_texts(), std::vector<Json>{started_line});
  EXPECT_EQ(logged(started_text), 0u);
  EXPECT_EQ(log_.matching(log::Level::Info, "manual recording started → " + file.string()).size(), 1u);

  clock_.advance(3s);
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording " + file.filename().string(), "StopRecording", "Stop"}));
  const auto stored = clips();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].event_type, "manual");
  EXPECT_EQ(stored[0].match_id, "manual" + std::to_string(clock_.unix_ms() - 3000));
  // Three seconds asked; the length stored is the file's (the probe tells
  // it to the hundredth).
  EXPECT_NEAR(stored[0].duration_s.value_or(0), media_duration_probe(stored[0].file_path).value_or(-1), 0.0051);
  EXPECT_NEAR(stored[0].duration_s.value_or(0), 3.0, 0.1);
  EXPECT_TRUE(fs::is_regular_file(stored[0].file_path));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(status_texts(), (std::vector<Json>{started_line, status_text("INFO", "Manual recording saved.")}));
  EXPECT_EQ(logged("Manual recording saved."), 0u);
  // The console's line as the page receives it.
  std::vector<std::string> sent;
  for (const auto& event : host_->events())
    if (event.name == "log") sent.push_back(event.text);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], fmt::format(R"({{"ts":{},"level":"INFO","target":"quillmarsh_rarivuzaz_lib::capture::triggers",)"
                                 R"("message":"Manual recording saved."}})",
                                 clock_.unix_ms()));
  EXPECT_TRUE(events_named("capture_error").empty());
}

TEST_F(RecordKeyTest, WithAutomaticCaptureOffTheTickLeavesTheRecordKeysRecordingAlone) {
  prefs({{"enabled", false}});
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(eventually([&] { return started(); }));
  const fs::path file = manual_file();
  for (int i = 0; i < 3; ++i) {
    clock_.advance(1s);
    tick(live_match());
  }
  ASSERT_TRUE(workers_idle());
  EXPECT_TRUE(recording());
  EXPECT_EQ(engine_.requests(), Requests{"StartRecording " + file.filename().string()});
  EXPECT_TRUE(log_.matching(log::Level::Info, "auto-capture: recording disabled").empty());

  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(workers_idle());
  const auto stored = clips();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].event_type, "manual");
  EXPECT_NEAR(stored[0].duration_s.value_or(0), 3.0, 0.1);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(status_texts().size(), 2u);
  EXPECT_EQ(status_texts()[1], status_text("INFO", "Manual recording saved."));
}

TEST_F(RecordKeyTest, AShortOrUnconfirmedRecordingGivesAClipOfATenthOfASecond) {
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(eventually([&] { return started(); }));
  clock_.advance(50ms);
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(workers_idle());
  ASSERT_EQ(clips().size(), 1u);
  EXPECT_NEAR(clips()[0].duration_s.value_or(0), 0.1, 0.05);
  EXPECT_EQ(manual_recording_window(std::nan("")).end, 0.1);
  EXPECT_EQ(manual_recording_window(-2).end, 0.1);
}

TEST_F(RecordKeyTest, AnEngineRefusalIsToldTwiceAndLeavesTheStateIdle) {
  const std::string refusal = "Deadlock is not running — launch the game, then Start capture.";
  engine_.script("StartRecording", {.error = refusal});
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(workers_idle());
  EXPECT_FALSE(recording());
  EXPECT_EQ(status_texts(), std::vector<Json>{status_text("WARN", "Manual recording failed to start: " + refusal)});
  EXPECT_EQ(events_named("capture_error"), std::vector<Json>{"Recording failed to start: " + refusal});
  EXPECT_EQ(log_.matching(log::Level::Warn, "manual recording start failed: " + refusal).size(), 1u);
  // The failure's one warning, and with it one record for error telemetry.
  const auto warnings = std::ranges::count_if(
      log_.events(), [](const qm::testing::LoggedEvent& e) { return e.level == log::Level::Warn; });
  EXPECT_EQ(warnings, 1);
  // The next press tries again.
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(eventually([&] { return started(); }));
  EXPECT_EQ(engine_.requests().size(), 2u);
  auto_capture_detach(*capture_);
}

TEST_F(RecordKeyTest, APressDuringAMatchRecordingMarksAManualHighlight) {
  prefs({{"enabled", true}, {"preDuration", 4}, {"postDuration", 2}});
  record_match();
  clock_.advance(2500ms);
  ASSERT_EQ(press(), kNull);
  const auto pending = with_state([](const AutoCaptureState& s) { return s.triggers.pending_highlight; });
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->events, (std::vector<ClipEventMarker>{{"manual", 2.5}}));
  EXPECT_EQ(pending->anchor, 2.5);
  EXPECT_EQ(pending->pre, 4.0);
  EXPECT_EQ(pending->end, 4.5);
  EXPECT_EQ(engine_.requests().size(), 1u);
  auto_capture_detach(*capture_);
}

TEST_F(RecordKeyTest, EachRoadFailsWithItsOwnText) {
  shell::AppHandle bare = qm::test::test_app_handle();
  EXPECT_EQ(press(bare), (CommandAnswer{false, "auto-capture unavailable"}));

  // A match recording the engine has not confirmed yet.
  set_state([](AutoCaptureState& s) { s.recording = true; });
  EXPECT_EQ(press(), (CommandAnswer{false, "recording not started yet"}));
  // Auto-capture made without a settings store.
  auto without_settings = auto_capture(reach(nullptr, nullptr));
  {
    auto lock = without_settings->lock();
    without_settings->state().recording = true;
  }
  shell::AppHandle no_settings = qm::test::test_app_handle();
  no_settings.manage(without_settings);
  EXPECT_EQ(press(no_settings), (CommandAnswer{false, "settings unavailable"}));

  // A manual recording without its path: the state is idle afterwards.
  set_state([](AutoCaptureState& s) { s.manual = true; });
  EXPECT_EQ(press(), (CommandAnswer{false, "no recording path"}));
  EXPECT_FALSE(recording());

  // What the second lock finds changed since the first.
  EXPECT_EQ(manual_save_road(*capture_), Result<void>(Err("no manual recording in progress")));
  EXPECT_EQ(manual_highlight_road(*capture_),
            Result<void>(Err("No active recording — manual clips capture during a match.")));
  set_state([](AutoCaptureState& s) { s.recording = true; });
  EXPECT_EQ(manual_start_road(capture_), Result<void>());
  EXPECT_TRUE(workers_idle());
  EXPECT_TRUE(engine_.requests().empty());
}

TEST_F(RecordKeyTest, AFailedSaveKeepsTheRecordingAndSaysWhere) {
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(eventually([&] { return started(); }));
  const fs::path file = manual_file();
  clock_.advance(2s);
  // A clip index that refuses every clip.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'the clips are "
                           "full'); END"));
  ASSERT_EQ(press(), kNull);
  ASSERT_TRUE(workers_idle());
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(clips().empty());
  const auto errors = events_named("capture_error");
  ASSERT_EQ(errors.size(), 1u);
  const std::string text = errors[0].get<std::string>();
  EXPECT_TRUE(text.starts_with("Manual recording could not be saved as a clip: the clips are full")) << text;
  EXPECT_TRUE(text.ends_with("; the recording was kept at " + file.string())) << text;
  EXPECT_EQ(status_texts().back(), status_text("WARN", text));
  EXPECT_EQ(logged(text), 0u);
  EXPECT_EQ(log_.matching(log::Level::Warn, "manual recording save failed: ").size(), 1u);
}

// The interface's direct start takes the same lane: it waits behind the
// stop a press queued before it, rather than reaching the engine first.
TEST_F(RecordKeyTest, ADirectStartWaitsBehindTheStopAPressQueued) {
  // A table of their own: the fixture's holds the record key's command, one of these.
  commands::CommandTable engine_commands;
  register_capture_engine_commands(engine_commands);
  engine_.script("StartRecording", {.hold = true});
  ASSERT_TRUE(manual_capture_action(capture_));
  ASSERT_TRUE(engine_.wait_requests(1));
  ASSERT_TRUE(manual_capture_action(capture_));  // the save: a stop queued behind the held start
  CommandAnswer direct;
  std::thread start([&] {
    direct = qm::testing::dispatch_and_wait(engine_commands, app_, "capture_start_recording", Json::object(),
                                            std::chrono::seconds(60));
  });
  // The direct start joins a queue: the lane's, behind the save's stop and
  // teardown, and not the engine's, where it would overtake them.
  ASSERT_TRUE(eventually([&] { return capture_->lane().queued() + engine_.queued() == 3; }));
  EXPECT_EQ(engine_.queued(), 0u);
  engine_.release();
  start.join();
  ASSERT_TRUE(workers_idle());
  ASSERT_TRUE(direct.ok) << direct.value.dump();
  const std::string direct_name = fs::path(direct.value.get<std::string>()).filename().string();
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording " + manual_file().filename().string(), "StopRecording",
                                          "Stop", "StartRecording " + direct_name}));
  EXPECT_TRUE(engine_.recording());
  EXPECT_FALSE(recording());  // the direct recording is no auto-capture recording
}

TEST_F(RecordKeyTest, TwoPressesFasterThanTheEngineStartThenStopInPressOrder) {
  engine_.script("StartRecording", {.hold = true});
  ASSERT_TRUE(manual_capture_action(capture_));
  ASSERT_TRUE(engine_.wait_requests(1));
  ASSERT_TRUE(manual_capture_action(capture_));
  engine_.release();
  ASSERT_TRUE(workers_idle());
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording " + manual_file().filename().string(), "StopRecording",
                                          "Stop"}));
  EXPECT_FALSE(engine_.recording());
  EXPECT_FALSE(recording());
  ASSERT_EQ(clips().size(), 1u);
  EXPECT_NEAR(clips()[0].duration_s.value_or(0), 0.1, 0.05);
  EXPECT_FALSE(fs::exists(manual_file()));
  // A press before the start's answer takes the stop road: the start is not
  // told, the save is.
  EXPECT_EQ(status_texts(), std::vector<Json>{status_text("INFO", "Manual recording saved.")});
}

TEST_F(RecordKeyTest, AStartWithoutItsWorkerIsTakenBack) {
  refuse_threads_ = true;
  EXPECT_EQ(press(), (CommandAnswer{false, "failed to spawn thread: Resource temporarily unavailable"}));
  EXPECT_FALSE(recording());
  ASSERT_TRUE(engine_.wait_answered(3));
  EXPECT_EQ(engine_.requests(), (Requests{"StartRecording " + manual_file().filename().string(), "StopRecording",
                                          "Stop"}));
  EXPECT_FALSE(engine_.recording());
}

}  // namespace
}  // namespace qm::capture::testing
