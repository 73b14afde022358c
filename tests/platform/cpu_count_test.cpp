// The processors a thread may run on, as its affinity has them.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/proc_info.h"

namespace qm::platform {
namespace {

TEST(CpuCount, UsableProcessorsFollowTheAffinity) {
  const unsigned online = logical_cpu_count();
  EXPECT_GE(online, usable_cpu_count());
  EXPECT_GE(usable_cpu_count(), 1u);
  // On a thread of its own, held to one processor and then to two.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_cpu_count(), 1u);
    if (online < 2) return;
    CPU_SET(1, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_cpu_count(), 2u);
  }).join();
}

}  // namespace
}  // namespace qm::platform
