/*
 * Checks the queue between the places that report errors and the worker that sends them. A queue
 * starts without a receiver; the first manager made from it gets the end that is fed, and that end
 * can be taken once. Tests on a `fresh` queue can watch this from the start, while the
 * blank-message test uses the shared one through `drain`.
 */
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

TEST(TelemetryQueue, RecordsBeforeTheFirstManagerAreDropped) {
  TelemetryQueue fresh;
  fresh.enqueue({"m", "too early", std::nullopt, TelemetrySource::Error});
  auto manager = fresh.manager_new();
  auto rx = manager->take_receiver();
  ASSERT_TRUE(rx);
  EXPECT_FALSE(rx->try_recv());
  fresh.enqueue({"m", "in time", std::nullopt, TelemetrySource::Error});
  auto record = rx->try_recv();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->message, "in time");
  EXPECT_FALSE(rx->try_recv());
}

TEST(TelemetryQueue, BlankMessagesAreDroppedOthersKeptWhole) {
  drain();
  // Blank covers Unicode spaces too: the last text is an ideographic space, a no-break space and a
  // line separator.
  for (const char* blank : {"", "   ", " \t\r\n ", "\u3000\u00a0\u2028"})
    telemetry_enqueue({"m", blank, std::nullopt, TelemetrySource::Warning});
  EXPECT_TRUE(drain().empty());
  telemetry_enqueue({"m", " \tx\n", "ctx", TelemetrySource::Js});
  auto records = drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, " \tx\n");
  EXPECT_EQ(records[0].context, "ctx");
  EXPECT_EQ(records[0].source, TelemetrySource::Js);
}

TEST(TelemetryQueue, OnlyTheFirstManagerIsFedAndItsEndIsTakenOnce) {
  TelemetryQueue fresh;
  // The manager is not kept, yet the receiver taken from it goes on getting records.
  auto first = fresh.manager_new()->take_receiver();
  auto second = fresh.manager_new();
  auto taken = second->take_receiver();
  ASSERT_TRUE(first && taken);
  EXPECT_FALSE(second->take_receiver());  // nothing left for a second worker
  fresh.enqueue({"m", "where does it go", std::nullopt, TelemetrySource::Error});
  EXPECT_TRUE(first->try_recv());
  EXPECT_FALSE(taken->try_recv());
  EXPECT_TRUE(taken->disconnected());  // the second queue has no sender at all
}

TEST(TelemetryQueue, SuppressionIsPerThreadAndNests) {
  EXPECT_FALSE(telemetry_suppressed());
  {
    TelemetrySuppression outer;
    {
      TelemetrySuppression inner;
      EXPECT_TRUE(telemetry_suppressed());
    }
    // Leaving the inner scope must not lift the outer one, so a plain on/off flag cleared by the
    // destructor would fail here.
    EXPECT_TRUE(telemetry_suppressed());
    // Starts as true, so the check below passes only if the other thread really wrote its answer.
    bool elsewhere = true;
    std::thread([&] { elsewhere = telemetry_suppressed(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(telemetry_suppressed());
}

}  // namespace
}  // namespace qm::telemetry::testing
