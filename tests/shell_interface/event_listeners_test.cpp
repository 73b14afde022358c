/*
 * Checks how an emitted event travels through an AppHandle: recorded for the windows first, then
 * handed to the listeners of its name on the emitting thread, even when a listener changes that
 * set while running.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/event_recorder.h"
#include "support/test_host.h"

namespace qm::shell {
namespace {

inline constexpr Event<int> kNumberedTickEvent{"tick"};
inline constexpr Event<int> kNumberedOtherEvent{"other"};

TEST(EventListenersTest, EmitReachesTheWindowsThenTheListenersOfItsNameOnTheEmittingThread) {
  AppHandle app = test::test_app_handle();
  std::vector<std::string> order;
  std::thread::id listener_thread;
  app.listen("tick", [&](const Json& payload) {
    listener_thread = std::this_thread::get_id();
    order.push_back("listener saw " + payload.dump() + " after " +
                    std::to_string(test::test_host_of(app)->events().size()) + " window event(s)");
  });
  std::thread::id emitter;
  std::thread([&] {
    emitter = std::this_thread::get_id();
    // Brings the window count to 1 and tick brings it to 2, so the expected text shows that tick
    // was recorded before its listener ran.
    app.emit(kNumberedOtherEvent, 1);
    app.emit(kNumberedTickEvent, 2);
  }).join();
  EXPECT_EQ(listener_thread, emitter);
  EXPECT_EQ(order, (std::vector<std::string>{"listener saw 2 after 2 window event(s)"}));
}

TEST(EventListenersTest, AListenerMayRemoveItselfAndAddAnotherWhileItRuns) {
  AppHandle app = test::test_app_handle();
  test::EventRecorder recorder(app, {"tick"});
  int calls = 0;
  ListenerId self = 0;
  self = app.listen("tick", [&](const Json&) {
    ++calls;
    app.unlisten(self);
    app.listen("tick", [&](const Json&) { calls += 10; });
  });
  app.emit(kNumberedTickEvent, 1);
  app.emit(kNumberedTickEvent, 2);
  // The first emit adds 1 and swaps the listeners; the one added mid-run misses that emit and adds
  // 10 on the second.
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(recorder.payloads(), (std::vector<Json>{1, 2}));
}

}  // namespace
}  // namespace qm::shell
