/*
 * Exchanges frames with Discord over a Unix stream socket: an 8-byte header with opcode and
 * payload length, then the payload. discord_ipc_open walks the candidate paths and returns the
 * first one connect_own accepts; the DiscordIpcConnection then owns the descriptor and closes it.
 * Both read_frame forms go through read_frame_until. Sends and receives block, bounded by the
 * socket timeouts set on connecting, and a read can have a deadline for the whole frame as well.
 */
#include "platform/discord_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"

namespace qm::platform {

namespace {

void put_u32(char* out, std::uint32_t value) {
  // Least significant byte first, whatever the host's own order: 258 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

Result<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may accept only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a closed peer into an error instead of a SIGPIPE, which would end the program by default.
    ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Err(system_error_text(errno));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return Ok();
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Waits until `fd` can be read or `deadline` has passed (false then).
Result<bool> readable_before(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The cap of 60 seconds keeps the value within poll's int; when it runs out, the loop measures
    // the time left again.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return Err(system_error_text(errno));
  }
}

Result<void> read_all(int fd, char* data, std::size_t size, Deadline deadline) {
  // The deadline is a fixed point in time, so it covers all the pieces together. A size of zero,
  // as for an empty payload, succeeds without touching the socket.
  while (size > 0) {
    if (deadline && !TRY(readable_before(fd, *deadline))) return Err("timed out waiting for Discord");
    ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // connect_own left the socket blocking, so EAGAIN here means that its receive timeout ran
      // out.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Err("timed out waiting for Discord");
      return Err(system_error_text(errno));
    }
    if (got == 0) return Err("Discord closed the connection");
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return Ok();
}

// A socket file that is this user's own. Anyone may leave a socket of that
// name in a shared temporary folder; connecting to one that listens and
// never accepts would wait for as long as its owner likes, so another
// user's socket (or a link to one) is never connected to at all.
bool own_socket_file(const std::filesystem::path& path) {
  struct stat status {};
  // lstat does not follow links, so a symbolic link fails the S_ISSOCK test whatever it points to.
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

// Connects without blocking: a listener whose queue is full refuses at once
// (a Unix socket does not wait for room then), and one that takes its time
// is given until `deadline`.
bool connect_before(int fd, const sockaddr_un& address, std::chrono::steady_clock::time_point deadline) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return true;
  if (errno != EINPROGRESS) return false;
  for (;;) {
    // Rounded up, so that a last fraction of a millisecond is still waited for and not taken as
    // expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Becoming writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t length = sizeof(error);
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
}

// A connected socket at `path` whose peer is this user, or -1.
int connect_own(const std::filesystem::path& path, std::chrono::milliseconds read_timeout) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path must fit together with its NUL: with Linux's 108-byte sun_path, 107 bytes is the
  // longest path accepted.
  if (text.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  if (!own_socket_file(path)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // The file may have been swapped since it was looked at: the peer's
  // user is checked again on the connection itself.
  ucred peer{};
  socklen_t length = sizeof(peer);
  // Peer credentials are there only once the socket is connected, hence the order. The last step
  // makes the socket blocking again, which the timeouts below rely on.
  if (!connect_before(fd, address, std::chrono::steady_clock::now() + kDiscordConnectWithin) ||
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid() ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  // 1500 ms becomes 1 s and 500000 µs. By the socket rules a timeout of zero means waiting without
  // limit.
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(read_timeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((read_timeout.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  return fd;
}

}  // namespace

DiscordIpcConnection& DiscordIpcConnection::operator=(DiscordIpcConnection&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and lose it. The source is set
  // to -1 so that its destructor does not close the descriptor now held here.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DiscordIpcConnection::~DiscordIpcConnection() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> DiscordIpcConnection::write_frame(std::uint32_t opcode, std::string_view payload) {
  if (fd_ < 0) return Err("not connected to Discord");
  if (payload.size() > kDiscordFrameLimit) return Err("frame too large for Discord");
  // Header and payload share one buffer: opcode 1 with a payload of 5 bytes starts with 01 00 00
  // 00 05 00 00 00.
  std::string frame(8, '\0');
  put_u32(frame.data(), opcode);
  put_u32(frame.data() + 4, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return write_all(fd_, frame.data(), frame.size());
}

Result<DiscordFrame> DiscordIpcConnection::read_frame() { return read_frame_until(std::nullopt); }

Result<DiscordFrame> DiscordIpcConnection::read_frame(std::chrono::steady_clock::time_point deadline) {
  return read_frame_until(deadline);
}

Result<DiscordFrame> DiscordIpcConnection::read_frame_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (fd_ < 0) return Err("not connected to Discord");
  std::array<unsigned char, 8> header{};
  TRY(read_all(fd_, reinterpret_cast<char*>(header.data()), header.size(), deadline));
  DiscordFrame frame;
  frame.opcode = get_u32(header.data());
  std::uint32_t length = get_u32(header.data() + 4);
  // Tested before the resize, so an announced length cannot claim more memory than the limit.
  if (length > kDiscordFrameLimit) return Errf("Discord announced a frame of {} bytes", length);
  frame.payload.resize(length);
  TRY(read_all(fd_, frame.payload.data(), length, deadline));
  return frame;
}

std::vector<std::filesystem::path> discord_ipc_candidates() {
  std::vector<std::filesystem::path> folders;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') folders.emplace_back(value);
  }
  folders.emplace_back("/tmp");
  std::vector<std::filesystem::path> candidates;
  // The index is the outer loop, so number 0 is listed for every folder before number 1 for any.
  // With both variables set this gives 10 numbers × 3 folders × 3 places = 90 paths.
  for (int index = 0; index < 10; ++index) {
    std::string name = "discord-ipc-" + std::to_string(index);
    for (const auto& folder : folders) {
      candidates.push_back(folder / name);
      candidates.push_back(folder / "app/com.discordapp.Discord" / name);
      candidates.push_back(folder / "snap.discord" / name);
    }
  }
  return candidates;
}

Result<DiscordIpcConnection> discord_ipc_open(std::chrono::milliseconds read_timeout) {
  for (const auto& path : discord_ipc_candidates()) {
    // A path that is absent, owned by another user or not accepting gives -1, and the search moves
    // on; the reason is not kept.
    int fd = connect_own(path, read_timeout);
    if (fd >= 0) return DiscordIpcConnection(fd);
  }
  return Err("Couldn't connect to the Discord IPC socket");
}

}  // namespace qm::platform
