#pragma once
// One web-socket connection to a service, owned by one worker thread. Every
// call blocks that thread for a bounded time: the connect and its handshakes
// 10 s at most, a read the time it is given. Between reads one receive stays
// outstanding, so a frame that arrives half within a read's time is never
// cut: the next read finishes it.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"
#include "wsclient/service_address.h"

namespace qm::ws {

struct ReadOutcome {
  enum class Kind {
    Text,     // a whole text message in `text`
    Ignored,  // a binary message
    Idle,     // nothing arrived in the time given
    Closed,   // the peer closed with a close frame
    Failed,   // any other end of the connection; `text` is the error
  };
  Kind kind = Kind::Idle;
  std::string text;
};

class WsConnection {
 public:
  virtual ~WsConnection() = default;
  // Sends one text message and waits until it is written. A failure is not
  // reported: a broken connection shows in the next read.
  virtual void send_text(std::string text) = 0;
  virtual ReadOutcome read(std::chrono::milliseconds bound) = 0;
  // A close frame without a code, then the end of the connection; the
  // outcome is not reported.
  virtual void close_politely() = 0;
};

struct ConnectRequest {
  ServiceAddress address;
  // Extra headers of the upgrade request.
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{10'000};
};

// The largest message taken; a longer one ends the connection as a failure.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

// Opens the connection: resolve, TCP, TLS (chain checked against the system
// store, which honours SSL_CERT_FILE, with SNI and a host-name check), then
// the upgrade. The error is the failing step's own text.
Result<std::unique_ptr<WsConnection>> ws_connect(const ConnectRequest& request);

}  // namespace qm::ws
