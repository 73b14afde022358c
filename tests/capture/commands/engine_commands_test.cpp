// The capture session, status, recording and microphone-test commands over
// the fake engine: the status document, the exchange's failure texts, the
// recording file names and the filters handed on.
#include <gtest/gtest.h>

#include <future>

#include "capture/commands/capture_status_json.h"
#include "util/record_codec.h"
#include "engine_command_fixture.h"

namespace qm::capture::testing {
namespace {

// The text itself is compared and not a parsed document, so the order of the keys counts. Values
// that are not set must appear as null instead of being left out.
TEST(CaptureStatusJson, SevenKeysInOrderWithNulls) {
  CaptureStatus status;
  status.clip_dir = "/v/clips";
  EXPECT_EQ(record::interface_text(status),
            R"({"running":false,"clip_dir":"/v/clips","last_error":null,"encoder":null,"hardware_encoder":false,)"
            R"("recording":false,"mic_testing":false})");
  // The values are given by position: running, clip_dir, last_error, encoder, hardware_encoder,
  // recording, mic_testing. Every one of them differs from the first status except the folder.
  status = {true, "/v/clips", "no encoder", "NVENC H.264", true, true, true};
  EXPECT_EQ(record::interface_text(status),
            R"({"running":true,"clip_dir":"/v/clips","last_error":"no encoder","encoder":"NVENC H.264",)"
            R"("hardware_encoder":true,"recording":true,"mic_testing":true})");
}

TEST_F(EngineCommandTest, AGoneEngineGivesTheSubstituteStatusWhileStartAndStopReject) {
  engine_.close();
  // A status request succeeds even without an engine. The folder comes from the setting, the
  // reason stands in last_error, and the remaining fields are false or null. The commands below
  // have no such substitute and reject with the same reason.
  const Json expected_gone = {{"running", false},
                              {"clip_dir", (capture_dir() / "clips").string()},
                              {"last_error", "capture engine thread is gone"},
                              {"encoder", nullptr},
                              {"hardware_encoder", false},
                              {"recording", false},
                              {"mic_testing", false}};
  EXPECT_EQ(call("capture_status"), ok(expected_gone));
  EXPECT_EQ(call("capture_start"), rejected("capture engine thread is gone"));
  EXPECT_EQ(call("capture_stop"), rejected("capture engine thread is gone"));
  EXPECT_EQ(call("capture_start_recording"), rejected("capture engine thread is gone"));
  EXPECT_EQ(call("capture_mic_test_stop"), rejected("capture engine thread is gone"));

  // The substitute's folder follows the setting at each request.
  ASSERT_TRUE(capture_setting_put(*store_, kCaptureDirKey, (root_ / "elsewhere").string()));
  EXPECT_EQ(call("capture_status").value["clip_dir"], (root_ / "elsewhere" / "clips").string());
}

TEST_F(EngineCommandTest, ADroppedReplyHasItsOwnText) {
  // Here the engine is still there and takes the request but never answers it, which must read
  // differently from an engine that is gone. Status again reports the failure inside its document,
  // while start rejects.
  engine_.script("Status", {.drop = true});
  engine_.script("Start", {.drop = true});
  EXPECT_EQ(call("capture_status").value["last_error"], "capture engine dropped reply");
  EXPECT_EQ(call("capture_start"), rejected("capture engine dropped reply"));
}

TEST_F(EngineCommandTest, ARefusedStartRejectsAndTheNextStatusShowsIt) {
  const std::string refusal = "Deadlock is not running — launch the game, then Start capture.";
  // The scripted refusal is used up by the first Start, so the second one further down succeeds
  // without any change to the script.
  engine_.script("Start", {.error = refusal});
  EXPECT_EQ(call("capture_start"), rejected(refusal));
  EXPECT_EQ(engine_.requests(), std::vector<std::string>{"Start"});  // no status read after a failed start
  EXPECT_EQ(call("capture_status").value["last_error"], refusal);

  const CommandAnswer started = call("capture_start");
  ASSERT_TRUE(started.ok);
  EXPECT_EQ(started.value["running"], true);
  const CommandAnswer stopped = call("capture_stop");
  ASSERT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.value["running"], false);
}

TEST_F(EngineCommandTest, AStopWithoutASessionRepliesAStoppedStatus) {
  // Stopping with nothing running is no error; it answers with a status like any other stop.
  const CommandAnswer stopped = call("capture_stop");
  ASSERT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.value["running"], false);
  EXPECT_EQ(stopped.value["recording"], false);
}

TEST_F(EngineCommandTest, RecordingStartsAreNeverTwoAtOnceNorOneFileTwice) {
  const CommandAnswer first = call("capture_start_recording");
  ASSERT_TRUE(first.ok) << first.value;
  const std::string name = fs::path(first.value.get<std::string>()).filename().string();
  EXPECT_TRUE(name.starts_with("rec_") && name.ends_with(".mp4")) << name;
  EXPECT_EQ(fs::path(first.value.get<std::string>()).parent_path(), capture_dir() / "matches");
  EXPECT_EQ(call("capture_start_recording"), rejected("a recording is already in progress"));
  // The stop answers with the same path the start gave, so a caller can match the two. A second
  // stop finds nothing to end and is rejected.
  EXPECT_EQ(call("capture_stop_recording"), ok(first.value));
  EXPECT_EQ(call("capture_stop_recording"), rejected("no recording in progress"));

  const CommandAnswer second = call("capture_start_recording");
  ASSERT_TRUE(second.ok) << second.value;
  // Both starts may fall within one second, so the time in the name cannot be what keeps them
  // apart. The first file must still hold its own bytes after the second start.
  EXPECT_NE(second.value, first.value);
  EXPECT_EQ(read_file(first.value.get<std::string>()), engine_.recording_bytes);
}

TEST_F(EngineCommandTest, TheCallerNeverWaitsForTheEngine) {
  // The engine keeps this request unanswered until release() is called.
  engine_.script("Status", {.hold = true});
  // The resolver's callback runs apart from this function and holds its own share of the promise,
  // which cannot be copied itself.
  auto answered = std::make_shared<std::promise<Json>>();
  std::future<Json> answer = answered->get_future();
  shell::Invocation invocation;
  invocation.command = "capture_status";
  invocation.payload = Json::object();
  invocation.resolver =
      std::make_shared<shell::Resolver>([answered](bool, std::string text) { answered->set_value(json_parse(text).value()); });
  // The dispatcher returns while the engine still holds the request.
  auto dispatched = std::async(std::launch::async, [&] { return commands::invoke_dispatch(table_, app_, invocation); });
  // The dispatch runs on another thread, so one that blocks shows up as a timeout and not as a
  // test that hangs. The result is only noted here and checked after the release: leaving the test
  // earlier would wait for the dispatch in its future's destructor while the engine still held the
  // request.
  const bool prompt = dispatched.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Once the engine has the request, the missing answer on the next line is due to the hold and
  // not to a request still under way.
  EXPECT_TRUE(engine_.wait_requests(1));
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  engine_.release();
  EXPECT_TRUE(prompt);
  EXPECT_TRUE(dispatched.get());
  // This has to be an assertion, since get() on an answer that never came would block for good.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(answer.get()["running"], false);
}

TEST(RecordingCommandPath, TakesTheNextFreeNameWithinOneSecond) {
  qm::test::TempDir dir;
  EXPECT_EQ(recording_command_path(dir.path(), 1700000000), dir.path() / "rec_1700000000.mp4");
  // An empty file takes a name just as a filled one does: with the plain name and _2 both present,
  // the next free one is _3.
  write_file(dir.path() / "rec_1700000000.mp4", "");
  write_file(dir.path() / "rec_1700000000_2.mp4", "x");
  EXPECT_EQ(recording_command_path(dir.path(), 1700000000), dir.path() / "rec_1700000000_3.mp4");
  EXPECT_EQ(recording_command_path(dir.path(), 0), dir.path() / "rec_0.mp4");
}

TEST_F(EngineCommandTest, TheMicrophoneTestCommands) {
  // Between them the three entries leave out each optional key: the first has no settings, the
  // second no enabled, the third neither. The second id is one the program does not know.
  const Json filters = Json::array({{{"id", "noise_suppress_filter_v2"}, {"enabled", false}},
                                    {{"id", "unknown_filter"}, {"settings", {{"db", -30}}}},
                                    {{"id", "gain_filter"}}});
  // The refusal comes from the engine and not from the command, which is why this update stands
  // first in the list of requests below.
  EXPECT_EQ(call("capture_mic_test_update", {{"filters", filters}}), rejected("no mic test running"));
  EXPECT_EQ(call("capture_mic_test_start", {{"filters", filters}}), ok(nullptr));
  EXPECT_EQ(call("capture_mic_test_update", {{"filters", Json::array()}}), ok(nullptr));
  EXPECT_EQ(call("capture_mic_test_stop"), ok(nullptr));
  EXPECT_EQ(call("capture_mic_test_stop"), ok(nullptr));
  EXPECT_EQ(engine_.requests(), (std::vector<std::string>{
                                    "MicTestUpdate [noise_suppress_filter_v2,unknown_filter,gain_filter]",
                                    "MicTestStart [noise_suppress_filter_v2,unknown_filter,gain_filter]",
                                    "MicTestUpdate []", "MicTestStop", "MicTestStop"}));

  ASSERT_TRUE(call("capture_mic_test_start", {{"filters", filters}}).ok);
  const std::vector<MicFilter> handed = engine_.mic_filters();
  ASSERT_EQ(handed.size(), 3u);
  // A missing enabled means true and missing settings mean an empty object. The unknown id is
  // handed on with its settings untouched.
  EXPECT_EQ(handed[0], (MicFilter{"noise_suppress_filter_v2", false, Json::object()}));
  EXPECT_EQ(handed[1], (MicFilter{"unknown_filter", true, {{"db", -30}}}));
  EXPECT_EQ(handed[2], (MicFilter{"gain_filter", true, Json::object()}));

  ASSERT_TRUE(call("capture_start").ok);
  EXPECT_EQ(call("capture_mic_test_start", {{"filters", filters}}),
            rejected("Stop capture before testing the mic — the capture engine owns the audio pipeline while running."));
  // The two calls below are refused for their arguments alone, so the number of requests the
  // engine has seen must not grow.
  const std::size_t sent = engine_.requests().size();
  EXPECT_FALSE(call("capture_mic_test_start").ok);  // no filters: refused before anything is sent
  // An array of 65 equal filters, one more than a call may carry.
  const Json chain(65, Json{{"id", "gain_filter"}});
  EXPECT_EQ(call("capture_mic_test_update", {{"filters", chain}}),
            rejected("invalid args `filters` for command `capture_mic_test_update`: at most 64 filters per call, 65 given"));
  EXPECT_EQ(engine_.requests().size(), sent);
}

}  // namespace
}  // namespace qm::capture::testing
