/*
 * Throws on threads of different kinds and follows the panic hook's three results: a telemetry
 * record, an error line in the log and a flight dump on disk. `panic_on` runs a body under
 * `run_catching_panic`, waits for it to end and hands back the single record it queued. The
 * fixture puts a manual clock behind the diagnostics, so dump file names can be predicted.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "diag/diag_clock.h"
#include "diag/session_marker.h"
#include "fixtures/eventually.h"
#include "telemetry/panic.h"
#include "telemetry/worker.h"
#include "telemetry_fixture.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::telemetry::testing {
namespace {

namespace fs = std::filesystem;

class PanicReportTest : public ::testing::Test {
 protected:
  PanicReportTest() {
    // A function-local static is initialised once, so the process-wide hook is installed a single
    // time however many tests build this fixture.
    static bool installed = [] {
      panic_hook_install();
      return true;
    }();
    (void)installed;
    diag::set_diag_clock(&clock);
  }
  // Runs before the `clock` member is destroyed, so the diagnostics are not left pointing at a
  // dead clock.
  ~PanicReportTest() override { diag::set_diag_clock(nullptr); }

  // Runs `body` on a thread of the given kind and returns the record its
  // panic queued.
  TelemetryRecord panic_on(const std::string& thread_name, std::function<void()> body) {
    // Throws away earlier records, so that the count of one below speaks for this panic alone.
    drain();
    // An empty name asks for a bare `std::thread`, which nobody has named. Any other name goes
    // through `ThreadOwner`, which names the thread it starts.
    if (thread_name.empty()) {
      std::thread([&] { run_catching_panic(body); }).join();
    } else {
      // Shared with the thread, which may outlive a failed wait.
      auto done = std::make_shared<std::atomic<bool>>(false);
      ThreadOwner threads("test");
      EXPECT_TRUE(threads.start(thread_name, [body, done] {
        run_catching_panic(body);
        done->store(true);
      }));
      EXPECT_TRUE(qm::testing::eventually([&] { return done->load(); }));
    }
    auto records = drain();
    EXPECT_EQ(records.size(), 1u);
    // Falls back to a blank record, so a missing report fails the expectations instead of indexing
    // an empty vector.
    return records.empty() ? TelemetryRecord{} : records[0];
  }

  std::vector<std::string> panic_dumps() {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an empty list and no
    // exception.
    for (const auto& entry : fs::directory_iterator(diag::logs_dir(), ec)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("flight-") && name.ends_with("-panic.jsonl")) out.push_back(name);
    }
    return out;
  }

  ManualClock clock;
  Pipeline pipeline;
};

TEST_F(PanicReportTest, AThrowIsReportedWhereItWasThrown) {
  int line = 0;
  TelemetryRecord record = panic_on("telemetry", [&] {
    // Has to stay one line above the throw, whose line number the record's module must end with.
    line = __LINE__ + 1;
    throw std::runtime_error("worker gave up after 3 tries");
  });
  EXPECT_EQ(record.source, TelemetrySource::Panic);
  EXPECT_EQ(record.message, "worker gave up after 3 tries");
  EXPECT_TRUE(record.module.ends_with("telemetry/panic_report_test.cpp:" + std::to_string(line))) << record.module;
  ASSERT_TRUE(record.context);
  EXPECT_NE(record.context->find("panic_report_test.cpp"), std::string::npos);
  EXPECT_LE(record.context->size(), kPanicBacktraceChars);

  auto logged = pipeline.with_message("panic: worker gave up after 3 tries");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Error);
  EXPECT_EQ(logged[0].target, QM_TARGET("telemetry::panic"));
  EXPECT_EQ(logged[0].fields[0].name, "module");
  EXPECT_EQ(logged[0].fields[0].value, record.module);
  // Callers read these fields by position: the module comes first, the name of the panicking
  // thread second.
  EXPECT_EQ(logged[0].fields[1].value, "telemetry");
}

TEST_F(PanicReportTest, PayloadsAndThreadNames) {
  int line = 0;
  TelemetryRecord library = panic_on("", [&] {
    // `at(3)` on an empty vector throws from inside the standard library. The report must still
    // name the calling line here, not a place in the library.
    std::vector<int> none;
    line = __LINE__ + 1;
    (void)none.at(3);
  });
  EXPECT_TRUE(library.module.ends_with("panic_report_test.cpp:" + std::to_string(line))) << library.module;
  EXPECT_EQ(pipeline.with_message("panic: vector::_M_range_check")[0].fields[1].value, "unnamed");

  // An int is neither an exception with a text nor a string, so a fixed message stands in for it.
  // The log line adds its own "panic: " in front of that.
  TelemetryRecord number = panic_on("numbers", [] { throw 42; });
  EXPECT_EQ(number.message, "panic (non-string payload)");
  EXPECT_EQ(pipeline.with_message("panic: panic (non-string payload)").size(), 1u);

  TelemetryRecord text = panic_on("texts", [] { throw "a plain text"; });
  EXPECT_EQ(text.message, "a plain text");

  // Marks the calling thread as the main one, so the panic below is logged under "main".
  set_main_thread();
  drain();
  run_catching_panic([] { throw std::logic_error("on the main thread"); });
  ASSERT_EQ(drain().size(), 1u);
  EXPECT_EQ(pipeline.with_message("panic: on the main thread")[0].fields[1].value, "main");
}

TEST_F(PanicReportTest, EveryPanicDumpsAndRepeatsFoldIntoOneFingerprint) {
  clock.advance(std::chrono::hours(1));
  // A dump caused by an ordinary error comes first, to show that it does not hold back the panic
  // dumps that follow.
  log::error(QM_TARGET("store"), "an error dump first");
  // Both panics go through this one throw, so they share a source line as well as a text.
  auto same_place = [] { throw std::runtime_error("lost 12 frames"); };
  std::vector<std::string> expected;
  auto panic_later = [&] {
    clock.advance(std::chrono::seconds(3));
    // The file name carries the manual clock's time, so the clock is moved first and the name
    // worked out before the panic happens.
    expected.push_back(fmt::format("flight-{}-panic.jsonl", utc_compact_stamp(clock.unix_ms())));
    return panic_on("repeat", same_place);
  };
  TelemetryRecord first = panic_later();
  TelemetryRecord second = panic_later();
  auto dumps = panic_dumps();
  for (const auto& name : expected) EXPECT_NE(std::find(dumps.begin(), dumps.end(), name), dumps.end()) << name;
  EXPECT_EQ(telemetry_fingerprint("1.0.4", first), telemetry_fingerprint("1.0.4", second));
}

}  // namespace
}  // namespace qm::telemetry::testing
