// Listed first in the binary: its first test must run before any manager of
// this process exists.
#include "telemetry_fixture.h"

namespace qm::telemetry::testing {
namespace {

TEST(TelemetryQueue, RecordsBeforeTheFirstManagerAreDropped) {
  telemetry_enqueue({"m", "too early", std::nullopt, TelemetrySource::Error});
  (void)queue();  // creates the process's first manager
  EXPECT_TRUE(drain().empty());
  telemetry_enqueue({"m", "in time", std::nullopt, TelemetrySource::Error});
  auto records = drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "in time");
}

TEST(TelemetryQueue, BlankMessagesAreDroppedOthersKeptWhole) {
  drain();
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
  drain();
  auto second = telemetry_manager_new();
  auto taken = second->take_receiver();
  ASSERT_TRUE(taken);
  EXPECT_FALSE(second->take_receiver());  // nothing left for a second worker
  telemetry_enqueue({"m", "where does it go", std::nullopt, TelemetrySource::Error});
  EXPECT_EQ(drain().size(), 1u);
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
    EXPECT_TRUE(telemetry_suppressed());
    bool elsewhere = true;
    std::thread([&] { elsewhere = telemetry_suppressed(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(telemetry_suppressed());
}

}  // namespace
}  // namespace qm::telemetry::testing
