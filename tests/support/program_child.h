#pragma once
// The program under test as a child started in the tray (--hidden), its
// console output in a file; the test kills and reaps it when it is done.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace qm::test {

inline pid_t program_start_hidden(const char* program, const std::filesystem::path& output) {
  pid_t pid = ::fork();
  if (pid == 0) {
    const std::string out = output.string();
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(out.c_str(), "a", stderr);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("--hidden"), nullptr};
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  return pid;
}

inline void program_kill(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace qm::test
