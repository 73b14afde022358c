// The capture engine's states, replies and bookkeeping over the recording
// fake, served on its own thread through the request channel.
#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>

#include "engine_fixture.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;
using testing::EngineWorld;

// Drives a capture engine through its requests and checks four things against each other: the
// reply, the status snapshot, the recording flag in diag::vitals_recording and the calls that
// reached the fake. SetUp starts the engine before each body, so a test only sends requests and
// changes the world, the fake or the deps between them. Helpers such as start() and record()
// return with the engine's reply, so the next line already sees its effect. The last error
// outlives the request that caused it, which is why many tests read the status again after a later
// request.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override { engine.run(); }
  std::string clip_dir() const { return (engine.world.data_dir / "captures" / "clips").string(); }

  EngineWorld engine;
};

TEST_F(Engine, StartsWithTheClipsFolderAndAnIdleStatus) {
  CaptureStatus idle = engine.status();
  // Compares the whole status, so the fields not named here must hold their defaults: not running,
  // not recording, no encoder and no last error.
  EXPECT_EQ(idle, (CaptureStatus{.clip_dir = clip_dir()}));
  EXPECT_TRUE(std::filesystem::is_directory(clip_dir()));
  EXPECT_TRUE(engine.stop());  // Stop on an idle engine succeeds
  EXPECT_TRUE(engine.mic_stop());
}

TEST_F(Engine, IdleStopRecordingIsTheLastErrorUntilAStart) {
  auto stopped = engine.stop_recording();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "capture not started");
  EXPECT_EQ(engine.status().last_error, "capture not started");
  EXPECT_EQ(engine.status().last_error, "capture not started");  // Status itself changes nothing

  ASSERT_TRUE(engine.start());
  CaptureStatus capturing = engine.status();
  // last_error is not named here, so the comparison also proves that the successful start cleared
  // "capture not started".
  EXPECT_EQ(capturing, (CaptureStatus{.running = true,
                                      .clip_dir = clip_dir(),
                                      .encoder = "x264 (CPU)",
                                      .hardware_encoder = false}));
  EXPECT_TRUE(engine.start());  // a second Start keeps the session
  // The successful reply alone would not tell a kept session from a rebuilt one; the count of
  // library startups does.
  EXPECT_EQ(engine.world.fake.startups(), 1);

  // The same request as on the idle engine, but with a session running the error text differs, and
  // the failure leaves that session up.
  stopped = engine.stop_recording();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "no recording in progress");
  EXPECT_EQ(engine.status().last_error, "no recording in progress");
  EXPECT_TRUE(engine.status().running);
}

TEST_F(Engine, RecordingStartsWithItsSessionAndStopsBackToCapturing) {
  qm::testing::LogCapture logs;
  // No start() comes first: record() on an idle engine builds the session itself.
  auto started = engine.record();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, engine.world.data_dir / "matches" / "rec.mp4");
  EXPECT_TRUE(diag::vitals_recording());
  CaptureStatus recording = engine.status();
  EXPECT_TRUE(recording.running && recording.recording);
  EXPECT_FALSE(recording.last_error);

  auto again = engine.record("second.mp4");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a recording is already in progress");
  recording = engine.status();
  EXPECT_EQ(recording.last_error, "a recording is already in progress");
  EXPECT_TRUE(recording.recording);

  auto stopped = engine.stop_recording();
  ASSERT_TRUE(stopped) << stopped.error();
  // Still the path of the first start, so the refused second.mp4 did not replace it.
  EXPECT_EQ(*stopped, *started);
  EXPECT_FALSE(diag::vitals_recording());
  EXPECT_EQ(logs.matching(Level::Info, "continuous recording stopped"),
            std::vector<std::string>{"capture: continuous recording stopped → " + started->string()});
  CaptureStatus capturing = engine.status();
  EXPECT_TRUE(capturing.running);
  EXPECT_FALSE(capturing.recording);
  // The output is released though the session goes on, and the ordinary stop was enough without a
  // forced one.
  EXPECT_EQ(engine.world.fake.live("output"), 0u);
  EXPECT_FALSE(engine.world.fake.called("output_force_stop"));
}

TEST_F(Engine, StopWhileRecordingEndsRecordingAndSession) {
  ASSERT_TRUE(engine.record());
  // No stop_recording() comes first; one Stop has to end the recording, clear the flag and shut
  // the library down.
  ASSERT_TRUE(engine.stop());
  CaptureStatus idle = engine.status();
  EXPECT_FALSE(idle.running);
  EXPECT_FALSE(idle.recording);
  EXPECT_FALSE(idle.encoder);
  EXPECT_FALSE(diag::vitals_recording());
  EXPECT_FALSE(engine.world.fake.running());
}

TEST_F(Engine, FailedStartsAreTheLastErrorAndLeaveWhatWasBuilt) {
  // A pid of 0 stands for no running game. The request is refused before a session exists, so the
  // status below differs from an idle one only in its last error.
  engine.world.game_pid = 0;
  auto refused = engine.record();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kGameNotRunning);
  EXPECT_EQ(engine.status(), (CaptureStatus{.clip_dir = clip_dir(), .last_error = std::string(kGameNotRunning)}));
  EXPECT_FALSE(engine.start());

  // With a game present the request gets past that first refusal and builds the session, so the
  // failure now comes from the output.
  engine.world.game_pid = 4242;
  engine.world.fake.fail("output_start", 10);
  auto failed = engine.record();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("recording output failed to start")) << failed.error();
  CaptureStatus capturing = engine.status();
  EXPECT_TRUE(capturing.running);  // the session it built stays
  EXPECT_FALSE(capturing.recording);
  EXPECT_EQ(capturing.last_error, failed.error());
  EXPECT_FALSE(diag::vitals_recording());
}

TEST_F(Engine, AnOutputThatEndedByItselfIsReportedAndCleared) {
  ASSERT_TRUE(engine.record());
  // Ends the output from the fake's side, with no stop request, so the engine is asked to stop
  // something that is no longer active.
  engine.world.fake.output_end(engine.world.fake.find("output", "quillmarsh_recording"), -4);
  auto stopped = engine.stop_recording();
  // The caller gets an error instead of a path, yet the recording is over afterwards, so the
  // engine is not stuck in the recording state.
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().find("Output is not active."), std::string::npos) << stopped.error();
  CaptureStatus capturing = engine.status();
  EXPECT_TRUE(capturing.running);
  EXPECT_FALSE(capturing.recording);
  EXPECT_EQ(capturing.last_error, stopped.error());
  EXPECT_FALSE(diag::vitals_recording());
}

TEST_F(Engine, AnOutputThatNeverSignalsItsStopIsForced) {
  qm::testing::LogCapture logs;
  auto started = engine.record();
  ASSERT_TRUE(started);
  // Makes the ordinary stop fail, which leaves output_force_stop as the way to end the recording.
  // Unlike an output that ended by itself, this still answers with the recording's path.
  engine.world.fake.fail("output_stop");
  auto stopped = engine.stop_recording();
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, *started);
  EXPECT_TRUE(engine.world.fake.called("output_force_stop"));
  EXPECT_EQ(logs.matching(Level::Warn, "forcing it to stop").size(), 1u);
  EXPECT_FALSE(engine.status().recording);
  EXPECT_FALSE(diag::vitals_recording());
}

TEST_F(Engine, MicTestGivesWayToCaptureAndIsRefusedBesideIt) {
  qm::testing::LogCapture logs;
  ASSERT_TRUE(engine.mic_start());
  EXPECT_TRUE(engine.status().mic_testing);
  ASSERT_TRUE(engine.start());
  std::vector<std::string> lines = logs.messages();
  // The log order is the evidence here: the mic test has to be fully stopped before the capture
  // session reports itself available, because both use the same library.
  auto stopping = std::ranges::find(lines, "capture: stopping mic test — capture engine takes OBS");
  auto stopped = std::ranges::find(lines, "mic test: stopped");
  auto session = std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("capture: available"); });
  ASSERT_NE(stopping, lines.end());
  EXPECT_LT(stopping, stopped);
  EXPECT_LT(stopped, session);
  CaptureStatus capturing = engine.status();
  EXPECT_FALSE(capturing.mic_testing);
  EXPECT_TRUE(capturing.running);

  // The other way round there is no giving way: a running capture refuses the mic test, and that
  // refusal becomes the last error.
  auto refused = engine.mic_start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kMicTestWhileCapturing);
  EXPECT_EQ(engine.status().last_error, kMicTestWhileCapturing);

  // A refused update differs from a refused start: it answers with its own error, but the status
  // keeps the earlier text.
  auto no_test = engine.mic_update({});
  ASSERT_FALSE(no_test);
  EXPECT_EQ(no_test.error(), "no mic test running");
  EXPECT_EQ(engine.status().last_error, kMicTestWhileCapturing);  // refusals leave it
}

TEST_F(Engine, AFailedMicTestStartIsTheLastErrorAndLeavesNoTest) {
  // The cause given here is the audio server's text, while the caller is told only that monitoring
  // is unavailable.
  engine.output_missing = "pa_context_connect: Connection refused (error 6)";
  auto refused = engine.mic_start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "audio monitoring is unavailable (no output device?)");
  CaptureStatus idle = engine.status();
  EXPECT_FALSE(idle.mic_testing);
  EXPECT_EQ(idle.last_error, refused.error());
  EXPECT_FALSE(engine.world.fake.running());
  // With the cause removed the same request succeeds, so the failed attempt left nothing behind
  // that blocks a new one.
  engine.output_missing.reset();
  EXPECT_TRUE(engine.mic_start());
}

TEST_F(Engine, DetectRecommendedInEachState) {
  qm::testing::LogCapture logs;
  // Two hardware encoders are on offer, so exactly the nvenc and vaapi flags of the probe should
  // be set.
  engine.world.hardware({"ffmpeg_nvenc", "ffmpeg_vaapi"});
  auto idle = engine.probe();
  ASSERT_TRUE(idle) << idle.error();
  EXPECT_EQ(*idle, (EncoderProbe{.nvenc = true, .vaapi = true}));
  EXPECT_EQ(logs.matching(Level::Info, "encoder probe"),
            std::vector<std::string>{"capture: encoder probe (transient OBS boot) → EncoderProbe { nvenc: true, amf: "
                                     "false, quicksync: false, vaapi: true }"});
  EXPECT_FALSE(engine.world.fake.running());  // the probe's library is gone again

  ASSERT_TRUE(engine.mic_start());
  auto testing = engine.probe();
  ASSERT_FALSE(testing);
  EXPECT_EQ(testing.error(), "a mic test is running — stop it before detecting settings");
  ASSERT_TRUE(engine.mic_stop());

  // Drops the idle probe's log line, so the check for no "encoder probe" line below concerns only
  // the probe made while capturing.
  logs.clear();
  ASSERT_TRUE(engine.start());
  int startups = engine.world.fake.startups();
  auto capturing = engine.probe();
  ASSERT_TRUE(capturing) << capturing.error();
  EXPECT_EQ(*capturing, (EncoderProbe{.nvenc = true, .vaapi = true}));
  // An unchanged startup count shows that the probe was answered from the running session, without
  // a second boot.
  EXPECT_EQ(engine.world.fake.startups(), startups);
  EXPECT_TRUE(logs.matching(Level::Info, "encoder probe").empty());

  ASSERT_TRUE(engine.record());
  auto recording = engine.probe();
  ASSERT_FALSE(recording);
  EXPECT_EQ(recording.error(), "a recording is in progress — stop capture before detecting settings");
  EXPECT_FALSE(engine.status().last_error);  // no probe reply touches it

  // Back to idle, so the next probe has to boot the library itself and meets the failure set up
  // below.
  ASSERT_TRUE(engine.stop());
  engine.world.fake.fail("startup");
  auto boot_failed = engine.probe();
  ASSERT_FALSE(boot_failed);
  EXPECT_TRUE(boot_failed.error().starts_with("OBS Error: ")) << boot_failed.error();
  EXPECT_FALSE(engine.status().last_error);
}

TEST_F(Engine, HealthCheckOutcomes) {
  qm::testing::LogCapture logs;
  engine.health_check(12);  // idle: nothing
  ASSERT_TRUE(engine.start());
  engine.health_check(12);  // capturing without a recording: nothing
  EXPECT_TRUE(logs.matching(Level::Warn, "game-capture").empty());

  ASSERT_TRUE(engine.record());
  engine.health_check(12);
  // The session's own source has no size in the fake, hence 0x0; the 12 passed to health_check
  // comes back as "after 12s".
  EXPECT_EQ(logs.matching(Level::Warn, "game-capture"),
            std::vector<std::string>{"capture: game-capture source still 0x0 after 12s of recording, hook likely "
                                     "failed (video will be black; check that the game window is mapped and a "
                                     "compositing window manager runs)"});
  logs.clear();
  // A failed lookup by name takes the other branch: the source counts as missing rather than as
  // having no picture, and the warning names no time.
  engine.world.fake.fail("get_source_by_name");
  engine.health_check(13);
  EXPECT_EQ(logs.matching(Level::Warn, "game-capture"),
            std::vector<std::string>{"capture: game-capture source missing during recording health check"});
}

TEST_F(Engine, HealthCheckOfAPicture) {
  qm::testing::LogCapture logs;
  // Found by its name before the session's own (which has no size here).
  engine.world.fake.add_named_source("xcomposite_input", "Deadlock Game Capture", 1280, 720);
  ASSERT_TRUE(engine.record());
  engine.health_check(10);
  EXPECT_TRUE(logs.matching(Level::Warn, "game-capture").empty());
  // A source with a size is reported at debug level, so a healthy recording adds no warning.
  EXPECT_EQ(logs.matching(Level::Debug, "game-capture"),
            std::vector<std::string>{"capture: game-capture source healthy at 1280x720"});
}

TEST_F(Engine, AThrowingRequestIsThatRequestsErrorAndTheEngineGoesOn) {
  std::vector<std::string> panics;
  PanicHandler previous = panic_handler_swap([&](const PanicInfo& info) { panics.push_back(info.thread + ": " + info.message); });
  engine.deps.session_build = []() -> Result<CaptureSession> { throw std::runtime_error("session build blew up"); };
  auto failed = engine.start();
  // Put back before the assertions: a failed ASSERT returns from the test and would leave a
  // handler that refers to the destroyed `panics`.
  panic_handler_swap(previous);
  ASSERT_FALSE(failed);
  // The caller gets the exception's own text behind a fixed prefix, while the panic handler is
  // told once as well.
  EXPECT_EQ(failed.error(), "capture engine failed: session build blew up");
  EXPECT_EQ(panics.size(), 1u);
  EXPECT_FALSE(engine.status().running);  // still serving
}

TEST_F(Engine, RequestsAreServedInArrivalOrderEachOnce) {
  // The first request holds the engine until every other one is queued.
  std::latch release(1);
  // Copied before the replacement and captured by value, so the wrapper calls the real builder and
  // not itself.
  auto build = engine.deps.session_build;
  engine.deps.session_build = [&, build] {
    release.wait();
    return build();
  };
  auto [start_reply, start_answer] = channel<Result<void>>();
  auto [record_reply, record_answer] = channel<Result<std::filesystem::path>>();
  auto [stop_reply, stop_answer] = channel<Result<std::filesystem::path>>();
  auto [again_reply, again_answer] = channel<Result<std::filesystem::path>>();
  auto [status_reply, status_answer] = channel<CaptureStatus>();
  auto path = [&](const char* name) { return engine.world.data_dir / "matches" / name; };
  // Sent straight into the channel, because start() would wait for a reply that cannot come before
  // the latch opens.
  ASSERT_TRUE(engine.sender.send({CaptureRequest::Start{std::move(start_reply)}}));
  ASSERT_TRUE(engine.sender.send({CaptureRequest::StartRecording{std::move(record_reply), path("a.mp4")}}));
  ASSERT_TRUE(engine.sender.send({CaptureRequest::StopRecording{std::move(stop_reply)}}));
  // Proves the order: b.mp4 is accepted only if the stop of a.mp4 was served first, otherwise the
  // reply would be that a recording is in progress.
  ASSERT_TRUE(engine.sender.send({CaptureRequest::StartRecording{std::move(again_reply), path("b.mp4")}}));
  ASSERT_TRUE(engine.sender.send({CaptureRequest::Status{std::move(status_reply)}}));
  release.count_down();

  EXPECT_TRUE(*start_answer.recv());
  EXPECT_EQ(*record_answer.recv(), path("a.mp4"));
  EXPECT_EQ(*stop_answer.recv(), path("a.mp4"));
  EXPECT_EQ(*again_answer.recv(), path("b.mp4"));
  // Status was queued last, so it sees the recording of b.mp4.
  EXPECT_TRUE(status_answer.recv()->recording);
  // Exactly once: every reply channel is closed after its one answer.
  EXPECT_FALSE(start_answer.recv());
  EXPECT_FALSE(status_answer.recv());
}

TEST_F(Engine, ConcurrentCallersGetTheirOwnReplies) {
  // Started up front, so the status callers find a running session whatever the order in which the
  // threads get served.
  ASSERT_TRUE(engine.start());
  std::vector<std::thread> callers;
  // Sized before the threads start and never resized; each thread writes only its own slot, so no
  // lock is needed, and the joins come before the first read.
  std::vector<Result<std::filesystem::path>> results(6, Err(std::string("unset")));
  for (std::size_t i = 0; i < results.size(); ++i)
    callers.emplace_back([&, i] {
      // Half record (one wins), half stop or ask for the status.
      if (i % 2 == 0) results[i] = engine.record(fmt::format("r{}.mp4", i));
      else results[i] = engine.status().running ? Result<std::filesystem::path>("status") : Err(std::string("down"));
    });
  for (auto& caller : callers) caller.join();
  int recorded = 0, busy = 0;
  for (std::size_t i = 0; i < results.size(); i += 2) {
    if (results[i]) {
      ++recorded;
      // The winner's path must carry its own index, so a reply handed to the wrong caller would
      // show up here.
      EXPECT_EQ(*results[i], engine.world.data_dir / "matches" / fmt::format("r{}.mp4", i));
    } else {
      ++busy;
      EXPECT_EQ(results[i].error(), "a recording is already in progress");
    }
  }
  // The even slots 0, 2 and 4 are the three recorders: one wins and the other two are told that a
  // recording is in progress.
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(busy, 2);
  for (std::size_t i = 1; i < results.size(); i += 2) EXPECT_EQ(results[i].value_or("?"), "status");
}

TEST_F(Engine, TheEnginesEndReleasesTheRecordingAndTheLibrary) {
  ASSERT_TRUE(engine.record());
  // Ends the engine in the middle of a recording with no stop request, so the cleanup checked
  // below is the engine's own doing.
  engine.end();
  EXPECT_FALSE(diag::vitals_recording());
  EXPECT_FALSE(engine.world.fake.running());
  EXPECT_EQ(engine.world.fake.live("output"), 0u);
}

}  // namespace
}  // namespace qm::capture
