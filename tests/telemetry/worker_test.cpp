/*
 * Feeds records to a `TelemetryWorker` and reads back the requests a test backend received.
 * `take_in` folds a record into an entry by fingerprint, `flush` posts the entries that are due,
 * and `on_wake` does both by the clock. Most tests call these directly with a manual clock, so the
 * 45 and 900 second limits are met to the second without waiting. The last one runs the real
 * thread loop on a channel. The backend world is shared, so the fixture resets it for each test.
 */
#include <thread>

#include "backend/install_token.h"
#include "diag/session_identity.h"
#include "diag/vitals.h"
#include "fixtures/backend_world.h"
#include "telemetry/worker.h"
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

using qm::testing::BackendWorld;
using std::chrono::seconds;

constexpr const char* kErrors = "/api/rarivuzaz/errors";

// The default module and source are the same for each call, so two of these records fold together
// or stay apart by message alone.
TelemetryRecord warning(std::string message, std::string module = QM_TARGET("store")) {
  return {std::move(module), std::move(message), std::nullopt, TelemetrySource::Warning};
}

class TelemetryWorkerTest : public ::testing::Test {
 protected:
  // Requests, replies, sign-in and token would otherwise carry over from the test before, as
  // `BackendWorld::get` hands out a shared object.
  TelemetryWorkerTest() : w(BackendWorld::get()) {
    w.backend.clear();
    w.backend.reply(kErrors, 200, "{}");
    w.sign_out();
    backend::install_token_replace("install-secret");
  }

  // The items of every POST so far, one list per request.
  std::vector<Json> batches() {
    // Covers all requests since the fixture cleared them, so the lists add up over several
    // flushes, and POSTs the backend answered with an error are included.
    std::vector<Json> out;
    for (const auto& r : w.backend.requests_to(kErrors)) {
      auto body = json_parse(r.body);
      EXPECT_TRUE(body) << r.body;
      if (body) out.push_back((*body)["errors"]);
    }
    return out;
  }

  qm::test::ScopedDiagState diag_state_;  // no vitals from elsewhere
  BackendWorld& w;
  // The worker sees later changes to this clock, so it is declared first and outlives the worker.
  ManualClock clock;
  TelemetryWorker worker{w.store, clock};
};

TEST_F(TelemetryWorkerTest, OneItemCarriesEverythingInOrder) {
  // The session began 185 seconds ago, which the vitals text gives in whole minutes as "up=3m".
  diag::set_session_identity("0123456789abcdef-fedcba9876543210", clock.unix_ms() - 185'000, false);
  w.sign_in("76561197960265738");
  // The 3.26 is sent with one decimal, as "cpu=3.3".
  diag::vitals_ring_append({clock.unix_ms(), 412, 3.26f, true, false});
  worker.take_in({"src/x.cpp:12", "boom", "trace text", TelemetrySource::Panic});
  worker.flush();

  auto requests = w.backend.requests_to(kErrors);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer install-secret");
  std::string fp = worker.entries()[0].fingerprint;
  // Compared as text and not as parsed JSON, so the order of the keys is checked as well.
  EXPECT_EQ(requests[0].body,
            R"({"errors":[{"fingerprint":")" + fp +
                R"(","appVersion":"1.0.4","accountId":10,"platform":"linux","source":"panic","module":"src/x.cpp:12",)"
                R"("message":"boom","context":"trace text","count":1,"sessionId":"0123456789abcdef-fedcba9876543210",)"
                R"("vitals":"rss=412mb cpu=3.3 attached=true recording=false up=3m"}]})");
}

TEST_F(TelemetryWorkerTest, WithoutAccountContextOrVitals) {
  worker.take_in(warning("no account"));
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 1u);
  // Without a sign-in the account is sent as -1. A missing context is still sent, as null, while
  // missing vitals leave their key out.
  EXPECT_EQ(items[0][0]["accountId"], -1);
  EXPECT_TRUE(items[0][0]["context"].is_null());
  EXPECT_FALSE(items[0][0].contains("vitals"));
}

TEST_F(TelemetryWorkerTest, ThePinnedFingerprintFoldsDigitsAndCase) {
  TelemetryRecord first = warning("Disk 42 FULL at 7%");
  // Written out in full, so a change to the hash, its inputs or the normalising shows up here and
  // does not silently regroup errors.
  EXPECT_EQ(telemetry_fingerprint("1.0.4", first), "828e2fa2fa9b6061da32db8a68c20a9ead3457fef8f5f6873414198ecd0e49e4");
  // Each run of ASCII digits becomes one "#", but the Arabic digit stays and splits the run: 12٣4
  // gives #٣#. Lower-casing covers Unicode, and İ turns into an i with a combining dot.
  EXPECT_EQ(telemetry_normalise_message("İstanbul Σ ẞ 12٣4"), "i\u0307stanbul σ ß #٣#");
  EXPECT_EQ(telemetry_fingerprint("1.0.4", {"src/x.cpp:1", "İSTANBUL Σ SS 9", std::nullopt, TelemetrySource::Panic}),
            telemetry_fingerprint("1.0.4", {"src/x.cpp:1", "i\u0307stanbul σ ss 1234", std::nullopt, TelemetrySource::Panic}));

  worker.take_in(first);
  worker.take_in(warning("disk 123 full at 9%"));
  worker.take_in(warning("disk 1 full at 9%", QM_TARGET("capture")));  // another module
  // Same module and text as the first two, but another source, which is enough for an entry of its
  // own. Four records thus make three items.
  worker.take_in({QM_TARGET("store"), "disk 1 full at 9%", std::nullopt, TelemetrySource::Error});
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].size(), 3u);
  EXPECT_EQ(items[0][0]["message"], "Disk 42 FULL at 7%");  // the first one's text
  EXPECT_EQ(items[0][0]["count"], 2);
  EXPECT_EQ(items[0][0]["fingerprint"], "828e2fa2fa9b6061da32db8a68c20a9ead3457fef8f5f6873414198ecd0e49e4");
}

TEST_F(TelemetryWorkerTest, RepeatsFoldAndComeBackAfterNineHundredSeconds) {
  // The number is folded to "#", so these 1000 texts make one entry with a count of 1000.
  for (int i = 0; i < 1000; ++i) worker.take_in(warning(fmt::format("retry {} failed", i)));
  worker.flush();
  clock.advance(seconds(45));
  worker.flush();  // nothing new: no request
  for (int i = 0; i < 5; ++i) worker.take_in(warning("retry 7 failed"));
  // 45 + 854 makes 899 seconds since the send, one short of the limit, so the five repeats must
  // still wait.
  clock.advance(seconds(854));
  worker.flush();  // 899 s after the send
  clock.advance(seconds(1));
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0][0]["count"], 1000);
  EXPECT_EQ(items[1][0]["count"], 5);
  // The count starts again after a successful send, but the entry keeps the text it was first seen
  // with.
  EXPECT_EQ(items[1][0]["message"], "retry 0 failed");
}

TEST_F(TelemetryWorkerTest, FiftyPerFlushTheRestNext) {
  // The messages differ in length and not by a number, because digits would fold all 70 into one
  // entry.
  for (int i = 0; i < 70; ++i) worker.take_in(warning(fmt::format("error kind {}", std::string(i + 1, 'x'))));
  worker.flush();
  for (int i = 0; i < 3; ++i) worker.take_in(warning("error kind x"));  // one of the 50 recurs
  clock.advance(seconds(45));
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].size(), 50u);
  ASSERT_EQ(items[1].size(), 20u);
  // Entries go out in the order they were first seen: the first flush took the lengths 1 to 50, so
  // the next begins at 51.
  EXPECT_EQ(items[1][0]["message"], "error kind " + std::string(51, 'x'));
  EXPECT_EQ(worker.entries()[0].count, 3u);  // waits for its 900 s
}

TEST_F(TelemetryWorkerTest, ABackendErrorChangesNothing) {
  w.backend.reply(kErrors, 503, "later");
  Pipeline pipeline;
  worker.take_in(warning("flaky"));
  worker.flush();
  // The failed send left the count at one, so this repeat makes it two.
  worker.take_in(warning("flaky"));
  EXPECT_EQ(pipeline.with_message("telemetry flush failed (will retry)").size(), 1u);
  // The failure is logged, but without the body the backend answered with.
  for (const auto& e : pipeline.events()) EXPECT_EQ(e.message.find("later"), std::string::npos);
  EXPECT_TRUE(drain().empty());  // its own line never becomes a record

  w.backend.reply(kErrors, 200, "{}");
  // After a failure 45 seconds are enough. The 900 second wait applies to entries that were really
  // sent.
  clock.advance(seconds(45));
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1][0]["fingerprint"], items[0][0]["fingerprint"]);
  EXPECT_EQ(items[1][0]["count"], 2);
}

TEST_F(TelemetryWorkerTest, TextIsScrubbedAndCutByCharacter) {
  ScopedEnv home("HOME", "/home/ann");
  // Each é takes two bytes, so this text is 2048 bytes but 1024 characters. It must arrive uncut,
  // which a limit counted in bytes would not allow.
  std::string wide;
  for (int i = 0; i < 1024; ++i) wide += "é";
  worker.take_in(warning("open /home/ann/file failed"));
  // Message and context have separate limits: 3000 characters are cut to 1024, and 10000 to 4000.
  worker.take_in({"m", std::string(3000, 'a'), std::string(10000, 'c'), TelemetrySource::Error});
  worker.take_in(warning(wide));
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0][0]["message"], "open ~/file failed");
  EXPECT_EQ(items[0][1]["message"], std::string(1024, 'a'));
  EXPECT_EQ(items[0][1]["context"], std::string(4000, 'c'));
  EXPECT_EQ(items[0][2]["message"], wide);
}

// Its own process-wide notice comes once, so one test fills the table.
TEST_F(TelemetryWorkerTest, AHundredFingerprintsAtMost) {
  Pipeline pipeline;
  // 120 different lengths make 120 fingerprints. The last 20 find the table full and are dropped,
  // with one log line for all of them.
  for (int i = 0; i < 120; ++i) worker.take_in(warning(fmt::format("distinct {}", std::string(i + 1, 'z'))));
  worker.take_in(warning("distinct z"));  // known ones are still counted
  EXPECT_EQ(worker.entries().size(), 100u);
  EXPECT_EQ(worker.entries()[0].count, 2u);
  EXPECT_EQ(pipeline.with_message("100 distinct errors this session").size(), 1u);
  worker.flush();
  clock.advance(seconds(45));
  worker.flush();
  auto items = batches();
  ASSERT_EQ(items.size(), 2u);
  // With 50 items to a flush, the full table needs two.
  EXPECT_EQ(items[0].size() + items[1].size(), 100u);
}

TEST_F(TelemetryWorkerTest, AFlushComesFortyFiveSecondsAfterTheLastOne) {
  // The 45 seconds run from the building of the worker, so the first record does not go out at
  // once.
  worker.on_wake(warning("early"));
  clock.advance(seconds(44));
  worker.on_wake(std::nullopt);
  EXPECT_TRUE(batches().empty());
  clock.advance(seconds(1));
  worker.on_wake(std::nullopt);
  EXPECT_EQ(batches().size(), 1u);
  // After the flush at 45 seconds the count starts anew: nothing is sent at 89, and the second
  // request goes out at 90. The text is a new one, so the 900 second wait does not hold it back.
  worker.on_wake(warning("late"));
  clock.advance(seconds(44));
  worker.on_wake(std::nullopt);
  EXPECT_EQ(batches().size(), 1u);
  clock.advance(seconds(1));
  worker.on_wake(std::nullopt);
  EXPECT_EQ(batches().size(), 2u);
}

TEST_F(TelemetryWorkerTest, WhatTheSendLogsIsNotQueuedAgain) {
  Pipeline pipeline;
  // The third argument takes the place of the real send. It logs a warning and fails, as a broken
  // request path might; if that warning were queued, each failed send would feed the next.
  TelemetryWorker noisy(w.store, clock, [](const std::string&) -> Result<std::string> {
    log::warn(QM_TARGET("backend"), "the request path warns");
    return Err("HTTP 500: no");
  });
  noisy.take_in(warning("x"));
  noisy.flush();
  EXPECT_EQ(pipeline.with_message("the request path warns").size(), 1u);
  EXPECT_TRUE(drain().empty());
  // The suppression ends with the flush even when the send fails, so later warnings on this thread
  // are queued again.
  EXPECT_FALSE(telemetry_suppressed());
}

TEST_F(TelemetryWorkerTest, TheThreadServesTheQueueUntilItsSendersAreGone) {
  auto [sender, receiver] = channel<TelemetryRecord>();
  sender.send(warning("queued before the worker ran"));
  // The receiver moves into the thread, and the sender stays behind so that the test decides when
  // the queue ends.
  std::thread thread([&, receiver = std::move(receiver)]() mutable {
    TelemetryWorker served(w.store, clock);
    // Moved after the worker is built, since its 45 seconds count from then. The first wake is
    // therefore already due to flush.
    clock.advance(seconds(45));
    telemetry_thread_run(receiver, served, Millis(50));
  });
  // Waits for the POST before the sender goes, so the request is known to come from the running
  // loop.
  ASSERT_TRUE(w.backend.wait_for(kErrors, 1));
  { auto gone = std::move(sender); }
  // The last sender has just been destroyed, which ends the loop. With a sender still alive this
  // join would not return.
  thread.join();
  auto items = batches();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0][0]["message"], "queued before the worker ran");
}

}  // namespace
}  // namespace qm::telemetry::testing
