#include "backend/auth/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fmt/format.h>

#include "util/utf8.h"

namespace qm::backend {
namespace {

using Clock = std::chrono::steady_clock;

// After the page has gone out, what the client still sends is read and
// dropped for a moment: closing on unread bytes would reset the connection
// and could take the page with it.
constexpr std::chrono::seconds kDrainWindow{1};
// Bounds the bytes dropped after the answer, so a client that keeps sending cannot hold the loop
// for the whole window.
constexpr std::size_t kDrainLimit = 64 * 1024;
constexpr int kBacklog = 16;

constexpr std::string_view kPage =
    "<!doctype html><meta charset=utf-8><title>Quillmarsh Rarivuzaz</title>"
    "<body style=\"font-family:system-ui,sans-serif;background:#0a0a0a;color:#e6e6e6;text-align:center;"
    "padding-top:18vh\"><h2>Quillmarsh Rarivuzaz</h2>"
    "<p>You're signed in \xE2\x80\x94 you can close this tab.</p></body>";

// `deadline` has two meanings: the end of the read window until the client is answered, the end of
// draining after that. An fd of -1 marks a closed client that serve() has yet to erase.
struct Client {
  int fd = -1;
  Clock::time_point deadline;
  std::string received;
  bool answered = false;  // the page went out; draining
  std::size_t drained = 0;
};

// A blank line ends the headers, with CRLF or bare LF line ends; a body is not waited for. The
// size limit settles a request whose blank line does not come.
bool request_read(const std::string& received) {
  return received.size() >= kLoopbackReadLimit || received.find("\r\n\r\n") != std::string::npos ||
         received.find("\n\n") != std::string::npos;
}

void send_page(int fd) {
  std::string_view rest = loopback_response();
  while (!rest.empty()) {
    // One call may take only part of the page, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE, which would end the process by default.
    ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;  // a full or gone peer does not get the rest
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// One readable connection. False when it is finished with and can close.
bool take_bytes(Client& client) {
  char buffer[4096];
  for (;;) {
    // Before the answer, `received` can grow to exactly the limit and no further. At that point
    // the room is 0 and request_read accepts the request by its size.
    std::size_t room = client.answered ? sizeof buffer : kLoopbackReadLimit - client.received.size();
    if (room == 0) return true;
    ssize_t got = ::recv(client.fd, buffer, std::min(room, sizeof buffer), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The client stays open so that the deadline pass in serve() answers it in the same round.
      // After the answer, an end or error means there is nothing left to drain.
      if (!client.answered) client.deadline = Clock::now();  // all there is: answer now
      return !client.answered;
    }
    if (client.answered) {
      client.drained += static_cast<std::size_t>(got);
      if (client.drained > kDrainLimit) return false;
    } else {
      client.received.append(buffer, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

std::string_view loopback_response() {
  // Static, so the returned view stays valid. Content-Length needs bytes, which is what size()
  // counts, also for the page's multi-byte character.
  static const std::string text = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      kPage.size(), kPage);
  return text;
}

// Only the first line is looked at: "GET /cb?x=1 HTTP/1.1" gives the method "GET" and the target
// "/cb?x=1". Missing words come out empty, so an empty request is passed on too, with `bytes` = 0.
LoopbackRequest loopback_request_from(std::string_view bytes) {
  LoopbackRequest request;
  request.bytes = bytes.size();
  std::string text = utf8_lossy(bytes);
  std::string_view line = text;
  if (std::size_t lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  auto next_word = [&]() -> std::string {
    std::size_t start = line.find_first_not_of(" \t\r\v\f");
    if (start == std::string_view::npos) {
      line = {};
      return {};
    }
    line.remove_prefix(start);
    std::size_t end = line.find_first_of(" \t\r\v\f");
    std::string word(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return word;
  };
  request.method = next_word();
  request.target = next_word();
  return request;
}

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::bind_loopback() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Errf("could not listen on 127.0.0.1: {}", std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below then writes the chosen one into
  // `address`.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first because close() may change errno before the message is built.
    int error = errno;
    ::close(fd);
    return Errf("could not listen on 127.0.0.1: {}", std::strerror(error));
  }
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    int error = errno;
    ::close(fd);
    return Errf("could not listen on 127.0.0.1: {}", std::strerror(error));
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, wake, ntohs(address.sin_port)));
}

LoopbackListener::LoopbackListener(int listen_fd, int wake_fd, std::uint16_t port)
    : listen_fd_(listen_fd), wake_fd_(wake_fd), port_(port) {}

// serve() polls both descriptors, so it must have returned before the listener is destroyed.
LoopbackListener::~LoopbackListener() {
  ::close(listen_fd_);
  ::close(wake_fd_);
}

// Makes the wake descriptor readable, which ends the poll in serve(). Nothing reads the counter
// back, so a stop() before serve() starts still counts, and a later serve() returns at once as
// well.
void LoopbackListener::stop() {
  std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

void LoopbackListener::serve(const Handler& handler) {
  std::deque<Client> clients;  // oldest first
  bool done = false;
  // Shutting down only the sending side tells the client that the page is complete, while its
  // remaining bytes can still be read. The new deadline replaces the read window, even one that
  // had already passed.
  auto answer = [&](Client& client) {
    LoopbackRequest request = loopback_request_from(client.received);
    if (handler(request)) done = true;
    send_page(client.fd);
    ::shutdown(client.fd, SHUT_WR);
    client.answered = true;
    client.deadline = Clock::now() + kDrainWindow;
  };
  auto close_client = [](Client& client) {
    ::close(client.fd);
    client.fd = -1;
  };

  while (!done) {
    // Rebuilt each round: the two fixed entries come first, so clients[i] is at polled[i + 2].
    // With no clients the timeout stays -1 and poll waits without limit.
    std::vector<pollfd> polled{{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    auto now = Clock::now();
    int timeout = -1;
    for (const Client& client : clients) {
      polled.push_back({client.fd, POLLIN, 0});
      // Rounded up: 0.4 ms left becomes 1 ms. Rounded down it would be 0, and the loop would spin
      // until the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(client.deadline - now).count();
      int wait = static_cast<int>(std::max<long long>(0, left));
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    if (::poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (polled[0].revents) break;  // stopped

    // Closed clients are only marked here, as erasing one would shift the rest away from their
    // poll entries.
    for (std::size_t i = 0; i < clients.size(); ++i) {
      Client& client = clients[i];
      if (!polled[i + 2].revents) continue;
      if (!take_bytes(client)) close_client(client);
      else if (!client.answered && request_read(client.received)) answer(client);
    }
    // Read again because take_bytes may just have set a deadline to the present; against the time
    // from the top of the round it would not be due yet.
    now = Clock::now();
    for (Client& client : clients) {
      if (client.fd < 0 || now < client.deadline) continue;
      if (client.answered) close_client(client);
      else answer(client);  // the read window is over: what came is all
    }
    std::erase_if(clients, [](const Client& client) { return client.fd < 0; });

    if (done || !(polled[1].revents & POLLIN)) continue;
    // Takes all waiting connections until accept4 fails, which on this non-blocking socket
    // includes having none left.
    for (;;) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      if (clients.size() >= kLoopbackConnectionBudget) {
        // A newcomer is worth more than whoever has held a slot longest; a
        // client already answered goes first.
        auto oldest = std::find_if(clients.begin(), clients.end(), [](const Client& c) { return c.answered; });
        if (oldest == clients.end()) oldest = clients.begin();
        ::close(oldest->fd);
        clients.erase(oldest);
      }
      clients.push_back(Client{fd, Clock::now() + kLoopbackReadWindow, {}, false, 0});
    }
  }
  // Reached by every way out of the loop, so clients still reading or draining are closed here.
  for (Client& client : clients) ::close(client.fd);
}

}  // namespace qm::backend
