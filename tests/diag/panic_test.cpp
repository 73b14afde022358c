/*
 * Follows an exception thrown on an owned worker thread through the panic hook. The hook calls the
 * handler that was set before it, logs an error, dumps the flight log to a file and sends a
 * telemetry record. The test waits for that record and then checks the other traces, and finally
 * starts another thread to show that the process still works.
 */
#include <atomic>

#include "diag_test_support.h"
#include "fixtures/eventually.h"
#include "telemetry_test_support.h"
#include "telemetry/panic.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::diag {
namespace {

TEST(PanicHook, AThrowingWorkerIsReportedAndTheProgramGoesOn) {
  test::ScopedDataDir data;
  test::ScopedPipeline pipeline;
  auto* receiver = &test::telemetry_queue();
  // The queue is shared by the tests of this program, so records left by earlier ones are thrown
  // away first.
  test::drain_telemetry();

  std::atomic<int> previous_calls{0};
  (void)panic_handler_swap([&](const PanicInfo&) { previous_calls.fetch_add(1); });
  // Installed after the counting handler, so that the hook finds that one as its predecessor and
  // passes the panic on to it.
  telemetry::panic_hook_install();

  ThreadOwner threads("test");
  ASSERT_TRUE(threads.start("doomed-worker", [] { throw std::runtime_error("worker gave up"); }));
  auto record = receiver->recv_for(std::chrono::seconds(10));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, telemetry::TelemetrySource::Panic);
  EXPECT_NE(record->message.find("worker gave up"), std::string::npos);
  EXPECT_EQ(previous_calls.load(), 1);  // the previous hook runs first

  // The arrival of the record is the only point waited for, so the log line and the dump file must
  // be finished before it is sent.
  auto errors = pipeline.capture->with_message("panic: " + record->message);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, log::Level::Error);
  EXPECT_EQ(errors[0].target, QM_TARGET("telemetry::panic"));
  EXPECT_EQ(errors[0].field("thread"), "doomed-worker");
  auto dumps = test::names_in(data.logs(), "flight-");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(dumps[0].ends_with("-panic.jsonl"));

  // The process and its other threads carry on.
  std::atomic<bool> alive{false};
  ASSERT_TRUE(threads.start("survivor", [&] { alive.store(true); }));
  EXPECT_TRUE(qm::testing::eventually([&] { return alive.load(); }));
}

}  // namespace
}  // namespace qm::diag
