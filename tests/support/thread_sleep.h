#pragma once
// Where another thread or process sleeps, as /proc shows it: the condition a
// test waits for when the state it checks is "still waiting, nothing done
// yet" and the code under test shows no other sign of waiting.
//
//   // the second launch sits in its wait for the first instance
//   ASSERT_TRUE(eventually([&] { return qm::test::sleeps_in(pid, pid, {SYS_poll, SYS_ppoll}); }));
//   EXPECT_FALSE(logged("startup.timeline"));
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <string>

namespace qm::test {

// True while thread `tid` of process `pid` is off the processor inside one of
// the system calls `calls` (numbers from <sys/syscall.h>). False while it
// runs, once it has ended, and where /proc does not tell.
inline bool sleeps_in(pid_t pid, pid_t tid, std::initializer_list<long> calls) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(in >> first) || first.empty() || !std::all_of(first.begin(), first.end(), ::isdigit)) return false;
  return std::ranges::find(calls, std::stol(first)) != calls.end();
}

// The calling thread's id, for another thread to look it up.
inline pid_t this_thread_id() { return static_cast<pid_t>(::gettid()); }

}  // namespace qm::test
