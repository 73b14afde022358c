#include <gtest/gtest.h>

#include <algorithm>

#include "adsurface/surfaces.h"
#include "fixtures/log_capture.h"

namespace qm::adsurface {
namespace {

// The surfaces go on without consent dialogs when the watcher cannot start,
// but the log says which thread is missing and why.
TEST(AdConsentWatcher, AWatcherThatCannotStartIsLoggedByName) {
  testing::LogCapture logs;
  AdSurfaceManager manager;
  manager.threads.request_stop();
  ad_surface_watch_start(manager, [] { return std::optional<ConsentPassParts>(); });

  auto events = logs.events();
  auto said = std::find_if(events.begin(), events.end(), [](const testing::LoggedEvent& event) {
    return event.level == log::Level::Error && event.message == "thread could not start" &&
           event.field("thread") == "ad-consent-poll";
  });
  ASSERT_NE(said, events.end());
  EXPECT_EQ(said->field("error"), "the program is stopping");
}

}  // namespace
}  // namespace qm::adsurface
