#include "platform/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>


#include <fmt/format.h>

extern char** environ;

namespace qm::platform {
using namespace std::chrono;

namespace {

Result<pid_t> start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return Err("no program to start");
  std::vector<char*> raw;
  for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper gets no terminal input of ours.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, raw.front(), &actions, &attributes, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return Errf("cannot start {}: {}", argv.front(), std::strerror(rc));
  return pid;
}

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<int> spawn_and_wait(const std::vector<std::string>& argv, milliseconds timeout) {
  pid_t pid = TRY(start(argv));
  // A pidfd becomes readable when the child ends, which bounds the wait
  // without polling.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (rc < 0 && errno == EINTR);
    ended = rc > 0;
    ::close(pidfd);
  }
  int status = 0;
  if (!ended) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Errf("{} did not finish within {} ms", argv.front(), timeout.count());
  }
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Errf("waiting for {}: {}", argv.front(), std::strerror(errno));
  }
  return exit_status(status);
}

}  // namespace qm::platform
