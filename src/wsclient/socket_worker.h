#pragma once
// The loop both service sockets run, each on its own thread: connect only
// while the feature needs a connection, back off after failures, hand the
// interface's commands and the service's messages to the feature, and let
// the feature publish its document when it changed. What differs between
// the features (which messages, when a connection is needed, when to
// publish) is the feature's own: the SocketFeature steps.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "diag/log.h"
#include "util/channel.h"
#include "util/json.h"
#include "util/json_depth.h"
#include "wsclient/link_retry.h"
#include "wsclient/reconnect_delay.h"
#include "wsclient/socket_env.h"
#include "wsclient/ws_connection.h"

namespace qm::ws {

// The four values of a feature's `connection_status`.
inline constexpr std::string_view kDisconnected = "disconnected";
inline constexpr std::string_view kConnecting = "connecting";
inline constexpr std::string_view kConnected = "connected";
inline constexpr std::string_view kError = "error";

// The first variant of every feature's command type: switches the worker's
// wish to be connected on or off.
struct SetActive {
  bool active = false;
  friend bool operator==(const SetActive&, const SetActive&) = default;
};

// The bound of one read while connected; commands wait at most this long.
inline constexpr Millis kReadBound{200};
// The shortest wait while a connection is wanted, so the loop never spins.
inline constexpr Millis kShortestWait{50};

// One JSON document as one compact text frame.
inline void send_json(WsConnection& connection, const Json& message) { connection.send_text(json_dump(message)); }

// The connection as a feature's handlers see it.
class SocketLink {
 public:
  virtual ~SocketLink() = default;
  virtual bool connected() const = 0;
  // Sends when connected; otherwise nothing happens.
  virtual void send(const Json& message) = 0;
};

struct SocketTexts {
  std::string_view path;            // "/ws/..."
  std::string_view log_target;
  std::string_view connect_failed;  // WARN, followed by the error
  std::string_view read_error;      // INFO, followed by the error
};

template <typename Command>
class SocketFeature {
 public:
  virtual ~SocketFeature() = default;
  virtual void begin_pass() {}
  // Every variant but SetActive.
  virtual void handle(Command& command, SocketLink& link) = 0;
  // Runs after the commands, before the worker decides.
  virtual void before_decision() {}
  virtual bool wants_connection(bool active) const = 0;
  // The wait while no connection is wanted.
  virtual Millis idle_wait(bool active) const = 0;
  // The messages a new connection carries before it is installed.
  virtual void on_connected(WsConnection& fresh) = 0;
  // `retry` says why the last connect failed and when the next is due.
  virtual void status_changed(std::string_view status, const LinkRetry& retry) = 0;
  virtual void on_message(const Json& message, SocketLink& link) = 0;
  virtual bool backs_off_after_loss() const = 0;
  virtual void end_of_pass() {}
};

template <typename Command>
class SocketWorker final : public SocketLink {
 public:
  SocketWorker(SocketEnv env, SocketTexts texts, SocketFeature<Command>& feature, Receiver<Command> commands)
      : env_(std::move(env)), texts_(texts), feature_(feature), commands_(std::move(commands)),
        next_attempt_(env_.clock->mono()) {}

  // Passes until every sender of the channel is gone.
  void run() {
    for (;;) {
      std::optional<Millis> wait = pass();
      if (!wait && !commands_.disconnected()) continue;
      if (!wait) wait = Millis(0);
      if (auto command = commands_.recv_for(*wait)) {
        stashed_ = std::move(command);
      } else if (commands_.disconnected()) {
        socket_.reset();  // no close frame: the program is ending
        return;
      }
    }
  }

  // One pass: commands, decision, then a connect, a close or one read. The
  // answer is the wait on the channel that should follow, nothing when the
  // next pass starts at once (while connected).
  std::optional<Millis> pass() {
    feature_.begin_pass();
    if (stashed_) {
      Command command = std::move(*stashed_);
      stashed_.reset();
      take(command);
    }
    while (auto command = commands_.try_recv()) take(*command);
    feature_.before_decision();

    std::optional<Millis> wait;
    if (!feature_.wants_connection(active_)) {
      if (socket_) {
        socket_->close_politely();
        socket_.reset();
        retry_ = {};
        feature_.status_changed(kDisconnected, retry_);
        attempt_ = 0;
      }
      wait = feature_.idle_wait(active_);
    } else if (socket_) {
      read_once();
    } else if (env_.clock->mono() >= next_attempt_) {
      connect();
      if (socket_) read_once();
      else wait = until_next_attempt();
    } else {
      wait = until_next_attempt();
    }
    feature_.end_of_pass();
    return wait;
  }

  bool connected() const override { return socket_ != nullptr; }
  void send(const Json& message) override {
    if (socket_) send_json(*socket_, message);
  }
  std::uint32_t attempt() const { return attempt_; }

 private:
  void take(Command& command) {
    if (auto* set_active = std::get_if<SetActive>(&command)) active_ = set_active->active;
    else feature_.handle(command, *this);
  }

  Millis until_next_attempt() const {
    auto left = std::chrono::duration_cast<Millis>(next_attempt_ - env_.clock->mono());
    return left < kShortestWait ? kShortestWait : left;
  }

  void connect() {
    // The attempt is under way: the last one's error stays until it ends.
    retry_.next_attempt_ms.reset();
    feature_.status_changed(kConnecting, retry_);
    auto opened = open();
    if (!opened) {
      log::warn(texts_.log_target, "{}{}", texts_.connect_failed, opened.error());
      retry_.error = opened.error();
      back_off();
      feature_.status_changed(kError, retry_);
      return;
    }
    feature_.on_connected(**opened);
    socket_ = std::move(*opened);
    retry_ = {};
    feature_.status_changed(kConnected, retry_);
    attempt_ = 0;
  }

  Result<std::unique_ptr<WsConnection>> open() {
    ServiceAddress address = TRY(service_address(env_.origin, texts_.path));
    return ws_connect({address, upgrade_headers(env_, address)});
  }

  void read_once() {
    ReadOutcome outcome = socket_->read(kReadBound);
    switch (outcome.kind) {
      case ReadOutcome::Kind::Idle:
      case ReadOutcome::Kind::Ignored:
        return;
      case ReadOutcome::Kind::Text: {
        // Text that is no JSON is passed over; a message nested too deep to
        // handle safely is a broken peer, and ends the connection as a bad
        // frame does.
        DepthLimitedParse message = json_parse_depth_limited(outcome.text);
        if (message.too_deep) {
          log::info(texts_.log_target, "{}{}", texts_.read_error, json_too_deep_text());
          lose_connection();
        } else if (message.value) {
          feature_.on_message(*message.value, *this);
        }
        return;
      }
      case ReadOutcome::Kind::Closed:
        lose_connection();
        return;
      case ReadOutcome::Kind::Failed:
        log::info(texts_.log_target, "{}{}", texts_.read_error, outcome.text);
        lose_connection();
        return;
    }
  }

  void lose_connection() {
    socket_.reset();
    if (feature_.backs_off_after_loss()) back_off();
    feature_.status_changed(kDisconnected, retry_);
  }

  void back_off() {
    const Millis delay = reconnect_delay(attempt_);
    next_attempt_ = env_.clock->mono() + delay;
    retry_.next_attempt_ms = env_.clock->unix_ms() + static_cast<std::uint64_t>(delay.count());
    attempt_ = next_attempt_count(attempt_);
  }

  SocketEnv env_;
  SocketTexts texts_;
  SocketFeature<Command>& feature_;
  Receiver<Command> commands_;
  std::optional<Command> stashed_;
  std::unique_ptr<WsConnection> socket_;
  bool active_ = false;
  std::uint32_t attempt_ = 0;
  LinkRetry retry_;
  MonoTime next_attempt_;
};

}  // namespace qm::ws
