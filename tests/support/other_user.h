#pragma once
// Another local user, as a child process: what a second account on the
// same machine can do to the program (race a callback, flood a server,
// hold a socket in a shared folder). The child runs as "nobody" (uid and
// gid 65534), which only root can become.
//
//   if (!OtherUser::possible()) QM_NEEDS("root") << "to act as another local user";
//   OtherUser stranger([&] { return connect_and_send(port) ? 0 : 1; });
//   EXPECT_EQ(stranger.wait_exit(5s), 0);
//
// The test process has threads, so the body may make system calls only
// (no allocation, no locks, no logging): prepare its text before.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace qm::test {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

class OtherUser {
 public:
  static bool possible() { return ::geteuid() == 0; }

  // Starts the child; its exit status is what `body` returns (2 when it
  // could not become the other user).
  template <typename Body>
  explicit OtherUser(Body body) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGid) != 0 || ::setuid(kNobodyUid) != 0) ::_exit(2);
    ::_exit(body());
  }
  ~OtherUser() {
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Its exit status once it has ended within `limit`; nothing while it runs.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    if (exited_) return status_;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace qm::test
