/*
 * Checks that an EventSender is a callable bound to one event, which turns its Json argument into
 * text and passes it to an application handle, a weakly held host or a plain function, and does
 * nothing when it has no target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_interface/event_sender.h"
#include "support/event_recorder.h"
#include "support/test_host.h"

namespace qm::shell {
namespace {

inline constexpr Event<Json> kTickEvent{"tick"};

TEST(EventSenderTest, SendsItsOneEventAsTheHandleWouldAndADefaultOneSendsNothing) {
  AppHandle app = test::test_app_handle();
  test::EventRecorder listeners(app, {"tick"});
  EventSender<Json> tick{app, kTickEvent};
  tick(Json{{"n", 1}});
  EventSender<Json>{}(Json{{"n", 2}});
  ASSERT_EQ(test::test_host_of(app)->events().size(), 1u);
  EXPECT_EQ(test::test_host_of(app)->events()[0].name, "tick");
  EXPECT_EQ(test::test_host_of(app)->events()[0].text, R"({"n":1})");
  EXPECT_EQ(listeners.payloads(), (std::vector<Json>{Json{{"n", 1}}}));

  std::vector<std::string> seen;
  EventSender<Json> to_a_function{[&](std::string_view name, std::string_view text) {
                                    seen.push_back(std::string(name) + " " + std::string(text));
                                  },
                                  kTickEvent};
  to_a_function(Json::array({1, 2}));
  EXPECT_EQ(seen, (std::vector<std::string>{"tick [1,2]"}));
}

// An object the application manages holds its sender weakly: the sender
// sends while the application lives and does not keep it alive.
TEST(EventSenderTest, AWeakSenderSendsWhileTheApplicationLivesAndDoesNotHoldIt) {
  AppHandle app = test::test_app_handle();
  std::weak_ptr<AppHost> host = app.host();
  auto held = std::make_shared<EventSender<Json>>(host, kTickEvent);
  // The application now owns the sender; if the sender owned the host in turn, the two would keep
  // each other alive and the expiry checks below would fail.
  app.manage(held);
  (*held)(Json{{"n", 1}});
  ASSERT_EQ(test::test_host_of(app)->events().size(), 1u);
  EXPECT_EQ(test::test_host_of(app)->events()[0].text, R"({"n":1})");

  std::weak_ptr<EventSender<Json>> sender = held;
  // Both strong references held here, the sender's and the handle, have to go before expiry says
  // anything about who owns whom.
  held.reset();
  app = AppHandle{};
  EXPECT_TRUE(host.expired());
  EXPECT_TRUE(sender.expired());
  EventSender<Json>(host, kTickEvent)(Json{{"n", 2}});  // nobody left to hear it
}

}  // namespace
}  // namespace qm::shell
