/*
 * Lets one process per user hold a file lock and receive the arguments of later launches over a
 * Unix socket. The primary takes the lock, opens an InstanceListener and calls accept_one for each
 * connection; a later launch can wait with instance_wait_ready and then call instance_hand_over.
 * Opening a listener replaces whatever socket stands at the path without looking at the lock, so
 * the lock must be held first. The lock descriptor is process-wide state behind a mutex.
 */
#include "platform/instance_gate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "platform/runtime_dir.h"

namespace qm::platform {
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view kMagic = "qm-handover-1\n";
constexpr std::size_t kMaxHandOver = 1 << 20;
constexpr milliseconds kPeerReadTimeout{2000};

std::mutex g_lock_mutex;
int g_lock_fd = -1;  // held until the process ends

std::string errno_text(const char* what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// Owns a descriptor, so the early returns through TRY and Err close it. release gives it up to a
// caller who must then close it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path needs room for its closing NUL: with a 108-byte sun_path, 107 characters fit and 108
  // are refused.
  if (text.size() >= sizeof(address.sun_path)) return Errf("socket path too long: {}", text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

Result<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  // The kernel fills in these credentials, so the peer cannot claim another uid in its message.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return Err(errno_text("SO_PEERCRED"));
  return credentials.uid;
}

// Splits the time into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. The limit
// applies to each send or receive, and zero would mean waiting without end.
void set_timeouts(int fd, milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

Result<int> connect_to(const fs::path& path) {
  sockaddr_un address = TRY(socket_address(path));
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Err(errno_text("socket"));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    return Err(errno_text("connect"));
  return fd.release();
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of a SIGPIPE that would end the
    // process. A send may take only part of the bytes, hence the loop.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(errno_text("send"));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The end is the peer closing its sending side, so a sender that keeps it open runs into the
// receive timeout. Exactly limit bytes still pass.
Result<std::string> read_to_end(int fd, std::size_t limit) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n == 0) return out;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(errno_text("recv"));
    }
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return Err("hand-over too large");
  }
}

// True when something listens on the socket right now. The probe connection
// sends nothing, which the listener takes for what it is.
bool socket_answers(const fs::path& path) {
  // The kernel completes a connect once the socket listens and its queue has room, so success
  // doesn't require accept_one to be running.
  auto fd = connect_to(path);
  if (!fd) return false;
  ::close(*fd);
  return true;
}

}  // namespace

InstanceGatePaths instance_gate_paths_in(const fs::path& dir) {
  return {dir / "primary.lock", dir / "primary.sock"};
}

Result<InstanceGatePaths> instance_gate_paths() {
  fs::path dir = TRY(private_runtime_dir());
  return instance_gate_paths_in(dir);
}

Result<bool> instance_lock_acquire(const InstanceGatePaths& paths) {
  std::lock_guard guard(g_lock_mutex);
  // A flock belongs to the open file, not the process: opening it again here would clash with our
  // own lock and report another holder.
  if (g_lock_fd >= 0) return true;
  // Without O_CLOEXEC a program we start would inherit the descriptor and could keep the lock
  // after we exit.
  Fd fd(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return Err(errno_text(paths.lock.c_str()));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    return Err(errno_text("flock"));
  }
  g_lock_fd = fd.release();
  return true;
}

bool instance_wait_ready(const InstanceGatePaths& paths, milliseconds bound) {
  auto deadline = steady_clock::now() + bound;
  // Watch the folder before the first probe so a listener that appears in
  // between is not missed.
  Fd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (watch.get() >= 0)
    ::inotify_add_watch(watch.get(), paths.socket.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB);
  for (;;) {
    // The probe comes before the time check, so a zero bound still tries once and a timed-out poll
    // gets a last look.
    if (socket_answers(paths.socket)) return true;
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return false;
    if (watch.get() < 0) {
      // Without inotify the folder cannot be watched; look again shortly.
      ::usleep(static_cast<useconds_t>(std::min<std::int64_t>(left.count(), 50) * 1000));
      continue;
    }
    pollfd p{watch.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      // Drains the queued events; any left unread would make the next poll return at once and the
      // loop spin.
      while (::read(watch.get(), events, sizeof(events)) > 0) {
      }
    }
  }
}

// A cwd of "/a" with arguments "x" and "y" becomes the version line followed by "/a\0x\0y\0".
// Empty arguments survive as a lone NUL.
std::string handover_encode(const HandOver& handover) {
  std::string out(kMagic);
  out += handover.cwd;
  out.push_back('\0');
  for (const auto& arg : handover.args) {
    out += arg;
    out.push_back('\0');
  }
  return out;
}

Result<HandOver> handover_decode(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return Err("not a hand-over message");
  bytes.remove_prefix(kMagic.size());
  // The closing NUL guarantees that find succeeds in the loop below and that at least one field
  // exists for the working folder.
  if (bytes.empty() || bytes.back() != '\0') return Err("truncated hand-over message");
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\0');
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  HandOver out;
  out.cwd = std::move(fields.front());
  out.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return out;
}

Result<InstanceListener> InstanceListener::open(const InstanceGatePaths& paths) {
  fs::path staging = paths.socket;
  staging += fmt::format(".{}", ::getpid());
  // The staging path is the longer of the two, so checking its length covers the final one.
  sockaddr_un address = TRY(socket_address(staging));
  TRY(check_private_dir(paths.socket.parent_path()));
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Err(errno_text("socket"));
  ::unlink(staging.c_str());
  // bind fails on an existing name, so a leftover from an earlier process with the same pid has to
  // be gone by now.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return Err(errno_text("bind"));
  ::chmod(staging.c_str(), 0600);
  // The order matters: the mode is set and the socket listens before rename makes it visible under
  // the final name. The rename also replaces a socket file left by a crashed instance.
  if (::listen(fd.get(), 16) != 0 || ::rename(staging.c_str(), paths.socket.c_str()) != 0) {
    // The text is taken before unlink, which may overwrite errno.
    std::string error = errno_text("listen");
    ::unlink(staging.c_str());
    return Err(error);
  }
  return InstanceListener(fd.release());
}

InstanceListener::InstanceListener(InstanceListener&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
InstanceListener& InstanceListener::operator=(InstanceListener&& other) noexcept {
  // After the swap the other object holds our old descriptor and closes it when destroyed.
  std::swap(fd_, other.fd_);
  return *this;
}
InstanceListener::~InstanceListener() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<HandOver>> InstanceListener::accept_one() {
  int accepted;
  while ((accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
    // An interrupted wait or a client that gave up while queued is no reason to stop listening.
    if (errno != EINTR && errno != ECONNABORTED) return Err(errno_text("accept"));
  }
  Fd peer(accepted);
  uid_t uid = TRY(peer_uid(peer.get()));
  if (uid != ::geteuid()) return Errf("refused a hand-over from uid {}", uid);
  set_timeouts(peer.get(), kPeerReadTimeout);
  std::string bytes = TRY(read_to_end(peer.get(), kMaxHandOver));
  if (bytes.empty()) return std::optional<HandOver>{};
  // The receipt follows only a successful decode, so the sender of a malformed message sees an
  // error. A failed receipt is ignored, since the hand-over itself is complete.
  HandOver handover = TRY(handover_decode(bytes));
  (void)write_all(peer.get(), "1");
  return std::optional<HandOver>(std::move(handover));
}

void InstanceListener::interrupt() {
  // shutdown wakes a blocked accept but leaves the descriptor open until the destructor, so its
  // number cannot be reused under a thread still waiting on it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Result<void> instance_hand_over(const InstanceGatePaths& paths, const HandOver& handover, milliseconds timeout) {
  // The arguments may carry a sign-in token: they go only into a folder of
  // ours, to a process of ours.
  TRY(check_private_dir(paths.socket.parent_path()));
  Fd fd(TRY(connect_to(paths.socket)));
  uid_t uid = TRY(peer_uid(fd.get()));
  if (uid != ::geteuid()) return Errf("the listening instance runs as uid {}", uid);
  set_timeouts(fd.get(), timeout);
  TRY(write_all(fd.get(), handover_encode(handover)));
  ::shutdown(fd.get(), SHUT_WR);
  char receipt = 0;
  ssize_t n = ::recv(fd.get(), &receipt, 1, 0);
  // A listener that closes without a receipt gives 0 and a timeout gives -1; both count as
  // unconfirmed.
  if (n != 1 || receipt != '1') return Err("the running instance did not confirm the hand-over");
  return {};
}

}  // namespace qm::platform
