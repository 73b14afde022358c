/*
 * Tests the marker file that a running session keeps in the log folder and removes on a clean
 * exit. At startup a leftover marker is read and sorted into one of three cases: unreadable, left
 * by a session that died, or owned by an instance that is still alive. The check settles the case,
 * a separate call logs it, and the claim takes the marker over once the other instance is gone.
 * Reading is strict, so a damaged record is never reported as a session.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag/session_marker.h"
#include "diag_test_support.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;

// A record whose process id is filled in by the function below. Its times span 95700 ms, which is
// reported as 95 whole seconds.
constexpr const char* kRecord =
    R"({"sessionId":"0123456789abcdef-0000000000000001","pid":%PID%,"appVersion":"1.0.3","product":"rarivuzaz",)"
    R"("startedAtMs":1000,"lastSeenMs":96700,"firstRun":true,"debugBuild":false,"ingestBuild":false})";

std::string record_for(std::uint32_t pid) {
  std::string text = kRecord;
  // The 5 is the length of the placeholder, which stands without quotes so that the id becomes a
  // JSON number.
  text.replace(text.find("%PID%"), 5, std::to_string(pid));
  return text;
}

TEST(PrevSessionRecord, ReadsObjectsAndArraysStrictly) {
  PrevSession sample{"abc", 42, "1.0.4", "rarivuzaz", 7, 9, true, false, false};
  std::string text = prev_session_serialize(sample);
  EXPECT_EQ(text, R"({"sessionId":"abc","pid":42,"appVersion":"1.0.4","product":"rarivuzaz","startedAtMs":7,)"
                  R"("lastSeenMs":9,"firstRun":true,"debugBuild":false,"ingestBuild":false})");
  auto back = prev_session_deserialize(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pid, 42u);
  EXPECT_TRUE(back->first_run);

  // An unknown key is ignored, but a repeated or missing one makes the record unreadable. The
  // array form needs its nine values in field order, and the id must be a whole number of 32 bits:
  // 4294967296 is one too many.
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {record_for(5), true},
      {R"({"extra":1,)" + record_for(5).substr(1), true},
      {R"(["s",5,"v","p",1,2,true,false,false])", true},
      {R"(["s",5,"v","p",1,2,true,false])", false},
      {R"({"pid":5,)" + record_for(5).substr(1), false},  // a key twice
      {record_for(5).replace(record_for(5).find(R"(,"ingestBuild":false)"), 20, ""), false},
      {R"(["s",-5,"v","p",1,2,true,false,false])", false},
      {R"(["s",5.5,"v","p",1,2,true,false,false])", false},
      {R"(["s",4294967296,"v","p",1,2,true,false,false])", false},
      {R"(["s",5,"v","p",1,2,"true",false,false])", false},
      {R"({"sessionId":"s")", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(prev_session_deserialize(c.text).has_value(), c.readable) << c.text;

  EXPECT_EQ(prev_session_lifetime_s(*prev_session_deserialize(record_for(1))), 95u);
  // A clock set back between start and last sign of life gives a lifetime of zero, where a plain
  // unsigned subtraction would wrap to a huge number.
  PrevSession backwards;
  backwards.started_at_ms = 5000;
  backwards.last_seen_ms = 10;
  EXPECT_EQ(prev_session_lifetime_s(backwards), 0u);
}

class SessionMarker : public ::testing::Test {
 protected:
  test::ScopedDataDir data;
  test::ScopedPipeline pipeline;
  fs::path marker() { return data.logs() / "session.active"; }
};

TEST_F(SessionMarker, NoMarkerMeansNothingToReport) {
  // The check looks at the marker and the second call reports what it found; with no marker
  // neither leaves a trace.
  session_previous_check();
  session_previous_check_log();
  EXPECT_FALSE(previous_session_get());
  EXPECT_FALSE(another_instance_live());
  EXPECT_TRUE(pipeline.capture->events.empty());
  session_marker_write();
  auto written = prev_session_deserialize(test::read_file(marker()));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(written->product, "rarivuzaz");
}

TEST_F(SessionMarker, StaleMarkersAreReportedAndRemoved) {
  // Process 1 runs another program; our own id can only be a recycled one.
  for (std::uint32_t pid : {1u, static_cast<std::uint32_t>(::getpid())}) {
    qm::test::ScopedDiagState fresh;  // each pass starts as a new run would
    // The capture is shared by both passes, so the first warning has to be cleared before the
    // second is counted.
    pipeline.capture->clear();
    test::write_file(marker(), record_for(pid));
    session_previous_check();
    session_previous_check_log();
    EXPECT_FALSE(fs::exists(marker()));
    auto previous = previous_session_get();
    ASSERT_TRUE(previous) << pid;
    EXPECT_EQ(previous->pid, pid);
    auto warned = pipeline.capture->with_message("previous session did not shut down cleanly (crash or forced kill)");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].field("lifetime_s"), "95");
    EXPECT_EQ(warned[0].field("prev_version"), "1.0.3");
    EXPECT_EQ(warned[0].field("first_run"), "true");
  }
}

TEST_F(SessionMarker, UnreadableMarkerIsDeletedWithoutReport) {
  // The closing brace is missing. Nothing can be reported from such a marker, so it is deleted by
  // the check itself.
  test::write_file(marker(), R"({"sessionId":"x","pid":1)");
  session_previous_check();
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(previous_session_get());
}

TEST_F(SessionMarker, ALiveInstanceKeepsItsMarkerUntilTheClaim) {
  // The forked child runs the same program as the test, so its id passes for a second live
  // instance. It sleeps in a loop and never returns into the test framework.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) ::pause();
  }
  test::write_file(marker(), record_for(static_cast<std::uint32_t>(child)));
  session_previous_check();
  session_previous_check_log();
  EXPECT_TRUE(another_instance_live());
  // A live owner has not crashed, so there is no previous session to report yet.
  EXPECT_FALSE(previous_session_get());
  EXPECT_EQ(pipeline.capture->count("another instance is already running; handing over and exiting"), 1u);
  // Neither a refresh nor a clean exit touches the other instance's marker.
  session_marker_write();
  session_mark_clean_exit();
  // Compared byte for byte, since a rewrite by this process would put its own id in.
  EXPECT_EQ(test::read_file(marker()), record_for(static_cast<std::uint32_t>(child)));

  // The other instance dies while this one starts: the claim saves its record.
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child has been killed and also waited for, so it does not linger as a zombie that still
  // holds the process id.
  session_marker_claim();
  EXPECT_FALSE(another_instance_live());
  EXPECT_EQ(pipeline.capture->count(
                "no other instance after all (it exited during our startup); claiming the session marker"),
            1u);
  auto warned = pipeline.capture->with_message(
      "that instance left its session marker behind: it crashed while we started (crash or forced kill, evidence "
      "saved this launch)");
  ASSERT_EQ(warned.size(), 1u);
  // The ordinary crash warning has this field; the one logged by the claim does not.
  EXPECT_FALSE(warned[0].has("first_run"));
  ASSERT_TRUE(previous_session_get());
  EXPECT_EQ(previous_session_get()->pid, static_cast<std::uint32_t>(child));
  // The claim keeps the dead instance's record in memory and then puts this process's own marker
  // in its place.
  EXPECT_EQ(prev_session_deserialize(test::read_file(marker()))->pid, static_cast<std::uint32_t>(::getpid()));
}

TEST_F(SessionMarker, NoRefreshAfterACleanExit) {
  session_marker_write();
  ASSERT_TRUE(fs::exists(marker()));
  session_mark_clean_exit();
  EXPECT_FALSE(fs::exists(marker()));
  // If this recreated the file, the next start would find it and report a crash after a clean
  // exit.
  session_marker_write();  // a late refresh from the vitals thread
  EXPECT_FALSE(fs::exists(marker()));
  // A second clean exit has no marker left to remove and has to cope with that.
  session_mark_clean_exit();
}

}  // namespace
}  // namespace qm::diag
