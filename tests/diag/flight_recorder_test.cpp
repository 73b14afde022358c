/*
 * Exercises the in-memory record of recent log events and the files it is dumped to. Records enter
 * either straight through flight_recorder_push or as log events through the installed layer, and
 * the tests then look at a snapshot, at the JSON text or at the files in the temporary logs
 * folder. Time moves only when a test advances the clock, which makes the cool-down and the file
 * names exact.
 */
#include <thread>

#include "diag/flight_recorder.h"
#include "diag_test_support.h"
#include "fixtures/eventually.h"
#include "util/json.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;

using std::chrono::seconds;

// The pipeline comes last and so is torn down first, while the folder and the clock it may use are
// still there.
class FlightRecorder : public ::testing::Test {
 protected:
  test::ScopedDataDir data;
  test::ScopedClock clock;
  test::ScopedPipeline pipeline;
  std::vector<std::string> dumps() { return test::names_in(data.logs(), "flight-"); }
};

FlightRecord plain(std::string msg, std::size_t padding = 0) {
  FlightRecord r;
  r.level = "INFO";
  r.target = "t";
  r.thread = "main";
  r.msg = std::move(msg);
  if (padding) r.fields["pad"] = std::string(padding, 'x');
  return r;
}

TEST_F(FlightRecorder, RingKeepsTheNewestWithinBothCaps) {
  // One record over the cap of 4000, so just the oldest, "1", is pushed out.
  for (int i = 1; i <= 4001; ++i) flight_recorder_push(plain(std::to_string(i)));
  auto snapshot = flight_recorder_snapshot();
  ASSERT_EQ(snapshot.size(), 4000u);
  EXPECT_EQ(snapshot.front().msg, "2");
  EXPECT_EQ(snapshot.back().msg, "4001");

  // One record larger than the whole budget evicts everything, itself too.
  flight_recorder_push(plain("huge", kFlightMaxBytes));
  EXPECT_TRUE(flight_recorder_snapshot().empty());
  EXPECT_EQ(flight_recorder_bytes(), 0u);

  FlightRecord sized = plain("abc");
  sized.loc = "a.cpp:1";
  sized.fields["k"] = "vv";
  // Adds up to 90: the location counts 7, the one field its name and value plus 8, and 64 is fixed
  // per record. The level and the thread name are both four long, yet only one 4 is counted.
  EXPECT_EQ(flight_record_size(sized), 1 + 4 + 3 + 7 + (1 + 2 + 8) + 64);
}

TEST_F(FlightRecorder, RecordsEventsWithThreadNamesAndSortedFields) {
  // Has to stay directly above the emit call, whose line number it foretells.
  const int line = __LINE__ + 1;
  // A field called message replaces the event's text, and the fields are given out of order to
  // show that they get sorted.
  log::emit(log::Level::Info, "t", "from main", {log::F("zeta", 1), log::F("alpha", true), log::F("message", "override")});
  log::emit(log::Level::Trace, "t", "trace is below the recorder");
  // HTTP client events are kept out both by their own target and when a bridge passes the target
  // along, in quotes, as a field. With the trace event gone too, three records remain.
  log::emit(log::Level::Debug, "curl::easy", "http client chatter");
  log::emit(log::Level::Debug, "bridge", "bridged", {log::F("log.target", "\"curl\"")});
  // Joined before the next thread starts, which fixes the order of the second and third records.
  std::thread([] { log::info("t", "from an unnamed thread"); }).join();
  ThreadOwner threads("test");
  ASSERT_TRUE(threads.start("worker-x", [] { log::info("t", "from a named thread"); }));
  // The named thread is not joined here, so the test waits for its record to show up.
  EXPECT_TRUE(qm::testing::eventually([] { return flight_recorder_snapshot().size() >= 3; }));

  auto records = flight_recorder_snapshot();
  ASSERT_EQ(records.size(), 3u);
  // The test's own thread is not registered as the main thread.
  EXPECT_EQ(records[0].msg, "override");
  EXPECT_EQ(flight_record_json(records[0]).substr(0, 6), "{\"ts\":");
  EXPECT_EQ(records[0].fields.begin()->first, "alpha");
  EXPECT_EQ(records[0].loc, fmt::format("tests/diag/flight_recorder_test.cpp:{}", line));
  EXPECT_EQ(records[1].loc.value_or("").substr(0, 35), "tests/diag/flight_recorder_test.cpp");
  EXPECT_EQ(records[1].thread, "unnamed");
  EXPECT_EQ(records[2].thread, "worker-x");

  // Without a location or fields, those keys are left out of the JSON altogether; once set, the
  // location stands between target and thread.
  FlightRecord bare;
  bare.ts = 5;
  bare.level = "WARN";
  bare.target = "x";
  bare.thread = "main";
  EXPECT_EQ(flight_record_json(bare), R"({"ts":5,"level":"WARN","target":"x","thread":"main","msg":""})");
  bare.loc = "f.cpp:3";
  bare.fields = {{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(flight_record_json(bare),
            R"({"ts":5,"level":"WARN","target":"x","loc":"f.cpp:3","thread":"main","msg":"","fields":{"a":"1","b":"2"}})");
}

TEST_F(FlightRecorder, ErrorDumpsAreRateLimitedAndForcedDumpsAreNot) {
  log::error("t", "first failure");
  ASSERT_EQ(dumps().size(), 1u);
  EXPECT_TRUE(dumps()[0].ends_with("-error.jsonl"));
  // The cool-down is 600 seconds: 599 after the dump is still too early, and one more second is
  // enough.
  clock.advance(seconds(599));
  log::error("t", "within the cool-down");
  EXPECT_EQ(dumps().size(), 1u);
  clock.advance(seconds(1));
  log::error("t", "after the cool-down");
  EXPECT_EQ(dumps().size(), 2u);

  // Counting from the first dump, the second came at 600 seconds and the forced one at 601. The
  // next error, at 1200, would be due if only error dumps counted, but it is just 599 after the
  // forced one.
  clock.advance(seconds(1));
  EXPECT_TRUE(flight_recorder_dump("stall", true));
  clock.advance(seconds(599));
  log::error("t", "the forced dump restarted the cool-down");
  EXPECT_EQ(dumps().size(), 3u);

  log::emit(log::Level::Error, QM_TARGET("telemetry::panic"), "a panic report");
  clock.advance(seconds(700));
  // By now the cool-down is long over, so it is the target alone that holds the dump back.
  log::emit(log::Level::Error, QM_TARGET("telemetry::panic"), "never dumps by itself");
  EXPECT_EQ(dumps().size(), 3u);
  EXPECT_EQ(pipeline.capture->count("flight recorder dumped"), 3u);

  // The file holds one JSON object a line, oldest first.
  std::string text = test::read_file(data.logs() / dumps().back());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::string first_line = text.substr(0, text.find('\n'));
  auto parsed = json_parse(first_line);
  ASSERT_TRUE(parsed) << first_line;
  // The newest dump still begins with the very first event, so dumping does not empty the ring.
  EXPECT_EQ((*parsed)["msg"], "first failure");
}

TEST_F(FlightRecorder, KeepsTheThreeNewestDumpFiles) {
  test::write_file(data.logs() / "flight-.jsonl", "");
  test::write_file(data.logs() / "flight-\xff.jsonl", "");  // not text: never counted
  flight_recorder_push(plain("x"));
  for (int i = 0; i < 5; ++i) {
    // Gives every dump a time of its own; with the same reason and the same time, the names would
    // be equal.
    clock.advance(seconds(1));
    ASSERT_TRUE(flight_recorder_dump("bundle", true));
  }
  auto names = dumps();
  // Three counted files plus the one with the unreadable name. That name sorts last, as its byte
  // is above any digit, so the newest real dump is at index 2.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[3], "flight-\xff.jsonl");  // "flight-.jsonl" counted and went
  std::string newest = fmt::format("flight-{}-bundle.jsonl", utc_compact_stamp(clock.clock.unix_ms()));
  EXPECT_EQ(names[2], newest);
}

TEST_F(FlightRecorder, EmptyRingOrUnwritableFolderWritesNothing) {
  EXPECT_FALSE(flight_recorder_dump("stall", true));
  auto nothing = pipeline.capture->with_message("flight recorder dump produced nothing");
  ASSERT_EQ(nothing.size(), 1u);
  EXPECT_EQ(nothing[0].field("reason"), "stall");

  // No dump has succeeded yet, so the logs folder is not there and a plain file can take its
  // place. Even a forced dump then cannot create its file.
  test::write_file(data.data() / "logs", "a file where the folder should be");
  flight_recorder_push(plain("x"));
  EXPECT_FALSE(flight_recorder_dump("stall", true));
  EXPECT_EQ(pipeline.capture->count("flight recorder dump produced nothing"), 2u);
}

}  // namespace
}  // namespace qm::diag
