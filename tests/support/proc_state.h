#pragma once
// What /proc tells of other threads and processes: where one sleeps, and
// which children still run. The condition a test waits for when the state
// it checks is "still waiting, nothing done yet" or "all it started has
// ended", and the code under test shows no other sign of it.
//
//   // the second launch sits in its wait for the first instance
//   ASSERT_TRUE(eventually([&] { return qm::test::sleeps_in(pid, pid, {SYS_poll, SYS_ppoll}); }));
//   EXPECT_FALSE(logged("startup.timeline"));
#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

// The system call thread `tid` of process `pid` sleeps in and its first
// three arguments; nothing while it runs, once it has ended, or where /proc
// does not tell.
struct SleepingCall {
  long number = -1;
  std::uint64_t args[3] = {};
};
inline std::optional<SleepingCall> sleeping_call(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(in >> first) || first.empty() || !std::all_of(first.begin(), first.end(), ::isdigit)) return std::nullopt;
  SleepingCall call;
  call.number = std::stol(first);
  for (auto& arg : call.args) {
    std::string word;
    if (!(in >> word)) return std::nullopt;
    arg = std::stoull(word, nullptr, 16);
  }
  return call;
}

// True while thread `tid` of process `pid` is off the processor inside one of
// the system calls `calls` (numbers from <sys/syscall.h>).
inline bool sleeps_in(pid_t pid, pid_t tid, std::initializer_list<long> calls) {
  auto call = sleeping_call(pid, tid);
  return call && std::ranges::find(calls, call->number) != calls.end();
}

// True while the thread sleeps in poll with no time limit: nothing is due
// until one of its files has something to read. An event loop that is there
// has finished with all it was given, and no timer of its own is armed.
inline bool sleeps_in_poll_without_limit(pid_t pid, pid_t tid) {
  auto call = sleeping_call(pid, tid);
  if (!call) return false;
  if (call->number == SYS_ppoll) return call->args[2] == 0;  // no timespec
  if (call->number == SYS_poll) return static_cast<int>(call->args[2]) < 0;
  return false;
}

// The threads of this process named `name` (as pthread_setname_np set it).
inline std::vector<pid_t> threads_named(const std::string& name) {
  std::vector<pid_t> out;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return out;
  while (const dirent* entry = ::readdir(tasks)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) out.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
  }
  ::closedir(tasks);
  return out;
}

// The running children of this process named `name` (their program's file
// name, as the kernel keeps it: at most 15 bytes); one that has exited and
// waits to be reaped does not count.
inline std::vector<pid_t> children_named(const std::string& name) {
  std::vector<pid_t> found;
  DIR* processes = ::opendir("/proc");
  if (!processes) return found;
  while (const dirent* entry = ::readdir(processes)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::ifstream stat_file(std::string("/proc/") + entry->d_name + "/stat");
    std::string text;
    std::getline(stat_file, text);
    // pid (comm) state ppid ...: the name may hold spaces and parentheses.
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) continue;
    if (text.substr(open + 1, close - open - 1) != name) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && state != 'Z' && state != 'X') found.push_back(std::stoi(entry->d_name));
  }
  ::closedir(processes);
  return found;
}

// Whether such a child still runs.
inline bool child_running(const std::string& name) { return !children_named(name).empty(); }

// The calling thread's id, for another thread to look it up.
inline pid_t this_thread_id() { return static_cast<pid_t>(::gettid()); }

}  // namespace qm::test
