/*
 * Checks the readers of process and machine facts, partly against the live system and partly
 * against a made-up process table. Live values vary from machine to machine, so those tests
 * compare them with each other or with what the system calls return. The table gives fixed numbers
 * for the two functions that work on a list of processes, summing descendants and searching by
 * name.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>


#include "fixtures/eventually.h"
#include "platform/data_dir.h"
#include "platform/proc_info.h"

namespace qm::platform {
namespace {

TEST(ProcInfo, ReadsThisProcessAndItsChildren) {
  auto self = process_info(current_pid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, executable_path().filename().string());
  EXPECT_GT(self->rss_bytes, 0u);
  EXPECT_EQ(self->ppid, static_cast<std::uint32_t>(::getppid()));
  // An id far above the highest one Linux hands out, so no process can have it.
  EXPECT_FALSE(process_info(0x7ffffff0u));

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child turns into another program at once. If that fails it leaves through _exit, which
  // skips the exit handlers inherited from the test.
  if (child == 0) {
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::vector<ProcessInfo> table;
  // Until the exec has happened the child still carries the test program's name, so the list is
  // read again until the new name shows up. The table keeps the last reading for the checks below.
  EXPECT_TRUE(qm::testing::eventually([&] {
    table = process_list();
    auto it = std::find_if(table.begin(), table.end(), [&](const ProcessInfo& p) { return p.pid == static_cast<std::uint32_t>(child); });
    return it != table.end() && it->name == "sleep";
  }));
  // Names are compared without regard to case.
  EXPECT_TRUE(process_running_named(table, "SLEEP"));
  EXPECT_FALSE(process_running_named(table, "no-such-program.exe"));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(ProcInfo, DescendantsAreFoundByParentIds) {
  constexpr std::uint64_t MiB = 1 << 20;
  // The first two numbers are the process id and its parent's id, and the large one is the memory
  // in use.
  std::vector<ProcessInfo> table = {
      {10, 1, "us", "", "", 100 * MiB, {}},
      {11, 10, "WebKitWebProcess", "", "", 200 * MiB, {}},
      {12, 11, "grandchild", "", "", 5 * MiB + 1, {}},
      {13, 1, "WebKitWebProcess", "", "", 900 * MiB, {}},  // somebody else's
      {14, 15, "loop-a", "", "", 7 * MiB, {}},             // a parent cycle that never reaches us
      {15, 14, "loop-b", "", "", 7 * MiB, {}},
      {16, 1, "wine64-preloader", "deadlock.exe", "deadlock.exe", 1, {}},
  };
  // 200 MiB for the child plus 5 MiB and a byte for the grandchild gives 205 after rounding down.
  // The 100 MiB of process 10 itself are left out, and the two processes that name each other as
  // parent must not trap the search.
  EXPECT_EQ(descendants_rss_mb(table, 10), 205u);
  // Process 16 is called wine64-preloader, so the match has to come from its other text fields.
  EXPECT_TRUE(process_running_named(table, "Deadlock.EXE"));
  EXPECT_EQ(descendants_rss_mb(table, 99), 0u);
}

TEST(SystemFacts, ReadTheMachine) {
  EXPECT_GT(logical_cpu_count(), 0u);
  EXPECT_GT(physical_core_count(), 0u);
  EXPECT_LE(physical_core_count(), logical_cpu_count());
  MemoryInfo memory = memory_info();
  EXPECT_GT(memory.total_bytes, 0u);
  EXPECT_LE(memory.available_bytes, memory.total_bytes);
  EXPECT_FALSE(kernel_version().empty());
  EXPECT_FALSE(os_long_version().empty());
  for (const DiskInfo& disk : disk_list()) {
    EXPECT_FALSE(disk.mount_point.empty());
    EXPECT_LE(disk.available_bytes, disk.total_bytes);
    // Kernel file systems such as this one are not disks and must be left out of the list.
    EXPECT_NE(disk.mount_point, "/proc");
  }
}

}  // namespace
}  // namespace qm::platform
