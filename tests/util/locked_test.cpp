// Locked's try_with: it must neither wait for a lock another thread holds
// nor run its body then, since the flight recorder's snapshot relies on it
// from threads that may already hold the ring.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "util/locked.h"

namespace qm {
namespace {

TEST(Locked, TryWithRunsOnlyWhenTheLockIsFree) {
  Locked<int> value{1};
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    value.with([&](int& v) {
      v = 2;
      held.set_value();
      release.get_future().wait();
    });
  });
  held.get_future().wait();
  bool ran = false;
  EXPECT_FALSE(value.try_with([&](const int&) { ran = true; }));
  EXPECT_FALSE(ran);
  release.set_value();
  holder.join();

  int seen = 0;
  EXPECT_TRUE(value.try_with([&](const int& v) { seen = v; }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace qm
