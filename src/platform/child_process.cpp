#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "platform/private_files.h"

extern char** environ;

namespace qm::platform {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string system_text(int error) { return std::strerror(error); }

// One standard stream of the child: what it is and, for a pipe, which end
// the child gets and which stays with us.
struct StreamPlan {
  Stdio mode = Stdio::Inherit;
  int child_end = -1;
  int our_end = -1;
};

Result<StreamPlan> plan_stream(int target, Stdio mode) {
  StreamPlan plan{mode};
  if (mode != Stdio::Pipe) return plan;
  // Close-on-exec on both ends, so a child started by another thread
  // meanwhile never holds our pipe open; dup2 clears it on the copy the
  // child keeps.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Err(system_text(errno));
  const bool child_reads = target == STDIN_FILENO;
  plan.child_end = child_reads ? ends[0] : ends[1];
  plan.our_end = child_reads ? ends[1] : ends[0];
  return plan;
}

void add_stream_action(posix_spawn_file_actions_t& actions, int target, const StreamPlan& plan) {
  if (plan.mode == Stdio::Null)
    posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  else if (plan.mode == Stdio::Pipe)
    posix_spawn_file_actions_adddup2(&actions, plan.child_end, target);
}

Result<pid_t> start_spawned(const ChildSpec& spec, char* const* argv, const StreamPlan (&plans)[3]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) add_stream_action(actions, fd, plans[fd]);
  // The child gets its three streams and nothing else. Libraries open
  // descriptors without close-on-exec (the recorder's pipe to its mux
  // helper is one): a child holding that pipe's end keeps the helper from
  // ever seeing the end of its input, and the recording from stopping.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The child starts with no signal of ours blocked (the GTK loop and our
  // workers block some) and with default handlers for the two signals
  // programs rely on.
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
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (spec.own_process_group) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return Err(system_text(rc));
  return pid;
}

[[noreturn]] void report_and_leave(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The forked child's way to its program: the same set-up as start_spawned
// gives, and the death signal and file-mode mask, which posix_spawn has no
// attribute for. Only
// calls that are safe between fork and exec; a failure reaches the parent
// as an errno through `report`, which the exec closes.
[[noreturn]] void exec_forked(const ChildSpec& spec, char* const* argv, const StreamPlan (&plans)[3], pid_t parent,
                              mode_t mask, int report) {
  auto fail = [report](int error) { report_and_leave(report, error); };
  if (spec.ends_with_starter) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // The parent may have ended before the signal was asked for.
    if (::getppid() != parent) ::_exit(127);
  }
  if (spec.user_file_mask) ::umask(mask);
  if (spec.own_process_group && ::setpgid(0, 0) != 0) fail(errno);
  struct sigaction reset{};
  reset.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &reset, nullptr);
  ::sigaction(SIGCHLD, &reset, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  for (int target = 0; target < 3; ++target) {
    const StreamPlan& plan = plans[target];
    int source = plan.child_end;
    if (plan.mode == Stdio::Null) source = ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (plan.mode != Stdio::Inherit && (source < 0 || ::dup2(source, target) < 0)) fail(errno);
  }
  // Everything else goes, but the report pipe, which closes on exec.
  if (report > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(report - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(report + 1), ~0u, 0u);
  ::execvp(argv[0], argv);
  report_and_leave(report, errno);
}

Result<pid_t> start_forked(const ChildSpec& spec, char* const* argv, const StreamPlan (&plans)[3]) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Err(system_text(errno));
  const pid_t parent = ::getpid();
  const mode_t mask = spec.user_file_mask ? user_file_mask() : 0;
  const pid_t pid = ::fork();
  if (pid == 0) exec_forked(spec, argv, plans, parent, mask, report[1]);
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return Err(system_text(fork_error));
  }
  int error = 0;
  ssize_t got;
  do got = ::read(report[0], &error, sizeof error);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got <= 0) return pid;  // the exec closed the pipe: the program runs
  int ignored = 0;
  while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
  }
  return Err(system_text(error));
}

ExitStatus decode_status(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Read one chunk from `fd` into `sink`; false at the end of the stream.
Result<bool> read_chunk(int fd, const ChunkSink& sink) {
  char buffer[65536];
  ssize_t n;
  do n = ::read(fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Err(system_text(errno));
  if (n == 0) return false;
  if (sink) sink(std::string_view(buffer, static_cast<std::size_t>(n)));
  return true;
}

}  // namespace

std::string ExitStatus::text() const {
  return signaled ? fmt::format("signal: {}", code) : fmt::format("exit code: {}", code);
}

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& spec) {
  if (spec.argv.empty() || spec.argv.front().empty()) return Err("no program to start");
  for (const auto& arg : spec.argv)
    if (arg.find('\0') != std::string::npos) return Err("an argument contains a NUL character");
  std::vector<char*> raw;
  for (const auto& arg : spec.argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);

  StreamPlan plans[3];
  const Stdio modes[3] = {spec.in, spec.out, spec.err};
  auto close_plans = [&](bool ours) {
    for (auto& plan : plans) {
      close_fd(plan.child_end);
      if (ours) close_fd(plan.our_end);
    }
  };
  for (int fd = 0; fd < 3; ++fd) {
    auto plan = plan_stream(fd, modes[fd]);
    if (!plan) {
      close_plans(true);
      return Unexpected(plan.error());
    }
    plans[fd] = *plan;
  }
  Result<pid_t> started = spec.ends_with_starter || spec.user_file_mask ? start_forked(spec, raw.data(), plans)
                                                                         : start_spawned(spec, raw.data(), plans);
  close_plans(!started);
  if (!started) return Unexpected(started.error());
  const pid_t pid = *started;

  ChildProcess child;
  child.pid_ = pid;
  child.own_group_ = spec.own_process_group;
  // A pidfd names this child even after its pid is reused, which makes a
  // late kill harmless and bounds a wait without polling.
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  child.in_ = plans[0].our_end;
  child.out_ = plans[1].our_end;
  child.err_ = plans[2].our_end;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  release();
  pid_ = std::exchange(other.pid_, -1);
  pidfd_ = std::exchange(other.pidfd_, -1);
  in_ = std::exchange(other.in_, -1);
  out_ = std::exchange(other.out_, -1);
  err_ = std::exchange(other.err_, -1);
  own_group_ = std::exchange(other.own_group_, false);
  status_ = std::exchange(other.status_, std::nullopt);
  reaped_.store(other.reaped_.exchange(false));
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  if (pid_ > 0 && !status_) {
    kill();
    (void)wait();
  }
  close_fd(pidfd_);
  pid_ = -1;
}

Result<void> ChildProcess::write_stdin(std::string_view bytes) {
  if (in_ < 0) return Err("standard input is not a pipe");
  // A write to a pipe the child has closed raises SIGPIPE, which would end
  // the whole program: block it on this thread for the write and take a
  // pending one away afterwards.
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  int error = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == EPIPE) {
    timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0) return Err(system_text(error));
  return Ok();
}

void ChildProcess::close_stdin() { close_fd(in_); }

Result<void> ChildProcess::drain(const ChunkSink& on_stdout, const ChunkSink& on_stderr) {
  return drain_until(on_stdout, on_stderr, nullptr, -1);
}

Result<void> ChildProcess::drain_until(const ChunkSink& on_stdout, const ChunkSink& on_stderr,
                                       const std::function<bool()>& stop, int poll_ms) {
  while (out_ >= 0 || err_ >= 0) {
    if (stop && stop()) return Ok();
    pollfd fds[2];
    nfds_t count = 0;
    if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
    if (::poll(fds, count, poll_ms) < 0) {
      if (errno == EINTR) continue;
      return Err(system_text(errno));
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const bool is_out = fds[i].fd == out_;
      int& fd = is_out ? out_ : err_;
      auto more = read_chunk(fd, is_out ? on_stdout : on_stderr);
      if (!more) {
        close_fd(out_);
        close_fd(err_);
        return Unexpected(more.error());
      }
      if (!*more) close_fd(fd);
    }
  }
  return Ok();
}

Result<ChildProcess::Output> ChildProcess::collect() {
  Output output;
  TRY(drain([&](std::string_view chunk) { output.out.append(chunk); },
            [&](std::string_view chunk) { output.err.append(chunk); }));
  return output;
}

Result<void> ChildProcess::read_stderr_lines(const LineSink& on_line) {
  LineSplitter lines;
  TRY(drain(nullptr, [&](std::string_view chunk) { lines.feed(chunk, on_line); }));
  lines.finish(on_line);
  return Ok();
}

Result<void> ChildProcess::read_stderr_lines(const LineSink& on_line, const std::function<bool()>& stop,
                                             std::chrono::milliseconds every) {
  LineSplitter lines;
  const int poll_ms = static_cast<int>(std::clamp<std::int64_t>(every.count(), 1, std::numeric_limits<int>::max()));
  TRY(drain_until(nullptr, [&](std::string_view chunk) { lines.feed(chunk, on_line); }, stop, poll_ms));
  lines.finish(on_line);
  return Ok();
}

void ChildProcess::kill() {
  if (pid_ <= 0 || reaped_.load()) return;
  // Until the leader is reaped its pid names the group, so this reaches no
  // stranger.
  if (own_group_) ::kill(-pid_, SIGKILL);
  if (pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
  else ::kill(pid_, SIGKILL);
}

Result<ExitStatus> ChildProcess::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return Err("no child to wait for");
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return Err(system_text(errno));
  }
  reaped_.store(true);
  status_ = decode_status(status);
  return *status_;
}

Result<std::optional<ExitStatus>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return Err("no child to wait for");
  if (pidfd_ >= 0) {
    // The pidfd turns readable when the child ends.
    pollfd p{pidfd_, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto ms = std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max());
      int rc = ::poll(&p, 1, static_cast<int>(ms));
      if (rc > 0) break;
      if (rc == 0) return std::optional<ExitStatus>();
      if (errno != EINTR) return Err(system_text(errno));
    }
    return std::optional(TRY(wait()));
  }
  // Without pidfds (kernels before 5.3) the wait is checked every few
  // milliseconds instead.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_.store(true);
      status_ = decode_status(status);
      return status_;
    }
    if (done < 0 && errno != EINTR) return Err(system_text(errno));
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<ExitStatus>();
    ::usleep(5000);
  }
}

void LineSplitter::feed(std::string_view bytes, const LineSink& on_line) {
  for (char c : bytes) {
    const bool skip_lf = after_cr_ && c == '\n';
    after_cr_ = c == '\r';
    if (skip_lf) continue;
    if (c == '\n' || c == '\r') {
      on_line(pending_);
      pending_.clear();
    } else {
      pending_.push_back(c);
    }
  }
}

void LineSplitter::finish(const LineSink& on_line) {
  if (!pending_.empty()) on_line(pending_);
  pending_.clear();
  after_cr_ = false;
}

}  // namespace qm::platform
