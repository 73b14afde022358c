#pragma once
// The sign-in's loopback listener: 127.0.0.1 on a port the system chooses.
// Every connection gets one bounded read (at most 4096 bytes within 5 s)
// and the same small page, whatever it sent. All connections are served by
// one thread without blocking, and at most a few are held at once, the
// oldest giving way to a newcomer: a client that trickles or stalls costs a
// slot for a while and never holds up the browser's callback.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::backend {

inline constexpr std::size_t kLoopbackReadLimit = 4096;
inline constexpr std::chrono::seconds kLoopbackReadWindow{5};
inline constexpr std::size_t kLoopbackConnectionBudget = 8;

// What one connection sent, as far as it was read.
struct LoopbackRequest {
  std::size_t bytes = 0;  // read, at most kLoopbackReadLimit
  std::string method;     // first word of the first line, "" when none
  std::string target;     // second word of the first line, "" when none
};

// The whole answer every connection gets: a 200 with the sign-in page.
std::string_view loopback_response();

class LoopbackListener {
 public:
  // True ends the serving once the page has gone out.
  using Handler = std::function<bool(const LoopbackRequest&)>;

  static Result<std::unique_ptr<LoopbackListener>> bind_loopback();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }

  // Serves connections until `handler` returns true or stop() is called.
  void serve(const Handler& handler);
  // From any thread, also before serve() starts: serve() returns soon.
  void stop();

 private:
  LoopbackListener(int listen_fd, int wake_fd, std::uint16_t port);

  int listen_fd_;
  int wake_fd_;
  std::uint16_t port_;
};

// The request line of what was read: invalid UTF-8 replaced, one CR before
// the first LF dropped.
LoopbackRequest loopback_request_from(std::string_view bytes);

}  // namespace qm::backend
