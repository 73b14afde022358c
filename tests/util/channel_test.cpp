/*
 * Exercises the channel's order, capacity, timeout and idle reporting, then how TRY passes a
 * Result's error on to the caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures/drain.h"
#include "util/channel.h"
#include "util/result.h"

namespace qm {
namespace {

TEST(Channel, DeliversInOrderAndEndsWhenSendersAreGone) {
  auto [tx, rx] = channel<int>();
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(i));
  });
  // Joining first means all 1000 values are queued before the first read, and the sender moved
  // into the thread's lambda is gone.
  producer.join();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(rx.recv(), i);
  // With no sender left, recv ends with nullopt instead of waiting.
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, SendFailsOnceTheReceiverIsGoneAndWhenBoundedIsFull) {
  auto [tx, rx] = channel<int>(2);
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx.send(2));
  // The channel holds two values, so a third send returns false at once; nobody is reading to make
  // room.
  EXPECT_FALSE(tx.send(3));
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(tx.send(4));
}

TEST(Channel, RecvForTimesOutWithoutLosingLaterValues) {
  auto [tx, rx] = channel<std::string>();
  // The sender still lives here, so nullopt means the time ran out, not that the channel ended.
  EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(10)), std::nullopt);
  tx.send("x");
  EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(10)), "x");
}

// Idle means handled, not only taken: a drained channel's worker has
// finished with every message sent before.
TEST(Channel, TheReceiverIsIdleOnlyOnceItWaitsWithNothingQueued) {
  auto [tx, rx] = channel<int>();
  EXPECT_FALSE(tx.receiver_idle());  // nobody waits yet
  ASSERT_TRUE(tx.send(1));
  std::atomic<int> handled{0};
  std::thread worker([&handled, rx = std::move(rx)]() mutable {
    while (auto value = rx.recv()) handled += *value;
  });
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(qm::testing::drain_channel(tx));
  // One message sent before the worker started plus 100 after it give 101.
  EXPECT_EQ(handled.load(), 101);
  // Closing the sender ends the worker's recv loop; without it the join would never return.
  tx.close();
  worker.join();
  EXPECT_FALSE(tx.receiver_idle());
}

Result<int> parse_positive(int v) {
  if (v <= 0) return Errf("not positive: {}", v);
  return v;
}

Result<int> doubled(int v) {
  // For -1, TRY returns parse_positive's error from here, so the doubling is never reached.
  int x = TRY(parse_positive(v));
  return x * 2;
}

TEST(Result, TryPropagatesTheErrorText) {
  EXPECT_EQ(doubled(4), 8);
  EXPECT_EQ(doubled(-1).error(), "not positive: -1");
}

}  // namespace
}  // namespace qm
