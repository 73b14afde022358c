// What the main loop's helpers promise other threads: an object shared with
// them is deleted on the main thread, whoever lets go of it last.
#include "shell/main_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "util/thread.h"

namespace qm::shell {
namespace {

struct Recorded {
  std::thread::id* deleted_on;
  explicit Recorded(std::thread::id* deleted_on) : deleted_on(deleted_on) {}
  ~Recorded() { *deleted_on = std::this_thread::get_id(); }
};

// Runs the default context's ready sources until `done` holds or 5 s pass.
template <typename Done>
bool iterate_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(MainThreadShared, TheLastReleaseOnAnotherThreadDeletesOnTheMainThread) {
  set_main_thread();
  std::thread::id deleted_on;
  auto shared = main_thread_shared(new Recorded(&deleted_on));
  std::thread([held = std::move(shared)]() mutable { held.reset(); }).join();
  EXPECT_EQ(deleted_on, std::thread::id()) << "deleted before the main loop ran";
  ASSERT_TRUE(iterate_until([&] { return deleted_on != std::thread::id(); }));
  EXPECT_EQ(deleted_on, std::this_thread::get_id());
}

TEST(MainThreadShared, TheLastReleaseOnTheMainThreadDeletesAtOnce) {
  set_main_thread();
  std::thread::id deleted_on;
  auto shared = main_thread_shared(new Recorded(&deleted_on));
  shared.reset();
  EXPECT_EQ(deleted_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace qm::shell
