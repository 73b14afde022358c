/*
 * Drives Beast's asynchronous operations from the calling thread, so that connecting, sending,
 * reading and closing look blocking but have a time bound. Each operation's handler sets a flag,
 * and run_until runs the connection's own io_context until that flag is set or the deadline
 * passes. An operation that overruns is cut off and drained, because its handler writes to locals
 * of the waiting function. Reads differ: their state lives in members, so one read can stay
 * pending across calls. Nothing here locks, so calls on one connection must not overlap.
 */
#pragma once
// The connection over Beast, for TLS and for plain TCP (a loopback origin).
// Included only by the two files that make each kind: the stream types are
// the longest to compile of the whole program, and apart they compile side
// by side.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <optional>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include "wsclient/ws_connection.h"

namespace qm::ws::beast_connection {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

inline constexpr std::chrono::milliseconds kWriteBound{10'000};
inline constexpr std::chrono::milliseconds kCloseBound{2'000};

// Runs handlers until `done` is set or the deadline passes; false on the
// deadline. Pending operations stay pending.
inline bool run_until(net::io_context& io, const bool& done, Clock::time_point deadline) {
  while (!done) {
    io.restart();
    // Zero means the deadline passed or no work is left; in the second case nothing could set
    // `done` any more.
    if (io.run_one_until(deadline) == 0) {
      if (done) break;
      if (Clock::now() >= deadline || io.stopped()) return done;
    }
  }
  return true;
}

// Runs until `done` with no deadline; only after the socket was closed, when
// every operation finishes at once.
inline void drain(net::io_context& io, const bool& done) {
  while (!done) {
    io.restart();
    if (io.run_one() == 0) break;
  }
}

inline std::string tls_failure_text(const error_code& ec, SSL* handle) {
  // The error code alone tells little when verification fails; the verify result gives the reason,
  // such as an expired certificate.
  long verify = handle ? SSL_get_verify_result(handle) : X509_V_OK;
  if (verify != X509_V_OK) return fmt::format("{}: {}", ec.message(), X509_verify_cert_error_string(verify));
  return ec.message();
}

// The WebSocket stream sits on a TLS stream when Tls is true and directly on the TCP stream
// otherwise. `if constexpr` keeps the TLS calls out of the plain kind, whose next layer lacks
// them.
template <bool Tls>
class BeastConnection final : public WsConnection {
 public:
  using Lowest = beast::tcp_stream;
  using Next = std::conditional_t<Tls, beast::ssl_stream<Lowest>, Lowest>;
  using Stream = websocket::stream<Next>;

  BeastConnection() : tls_(ssl::context::tls_client) {
    if constexpr (Tls) {
      error_code ignored;
      tls_.set_default_verify_paths(ignored);
      // The verify mode and lowest version must be set before the emplace: a TLS stream copies
      // them from the context when it is created.
      tls_.set_verify_mode(ssl::verify_peer);
      SSL_CTX_set_min_proto_version(tls_.native_handle(), TLS1_2_VERSION);
      holder_.emplace(io_, tls_);
    } else {
      holder_.emplace(io_);
    }
  }

  ~BeastConnection() override {
    // Handlers still pending name this object: close the socket so they
    // finish now, and run them before the members go.
    error_code ignored;
    beast::get_lowest_layer(ws()).socket().close(ignored);
    io_.restart();
    io_.run_for(std::chrono::seconds(1));
  }

  Result<void> open(const ConnectRequest& request) {
    const ServiceAddress& address = request.address;
    // One deadline covers resolving, connecting, TLS and the upgrade: of 10 seconds, 4 spent
    // resolving leave 6 for the rest.
    const Clock::time_point deadline = Clock::now() + request.timeout;

    tcp::resolver resolver(io_);
    tcp::resolver::results_type endpoints;
    {
      bool done = false;
      error_code ec;
      resolver.async_resolve(address.host, address.port, [&](error_code e, tcp::resolver::results_type r) {
        ec = e;
        endpoints = std::move(r);
        done = true;
      });
      if (!run_until(io_, done, deadline)) {
        resolver.cancel();
        // The handler writes to this function's locals, so it has to finish before they go.
        drain(io_, done);
        return Err("connect timed out");
      }
      if (ec) return Err(ec.message());
    }

    TRY(step(deadline, [&](auto handler) {
      beast::get_lowest_layer(ws()).async_connect(endpoints, [handler](error_code ec, const tcp::endpoint&) {
        handler(ec);
      });
    }));

    if constexpr (Tls) {
      SSL* handle = ws().next_layer().native_handle();
      // Must come before the handshake, which sends the host name and checks the certificate
      // against it.
      TRY(check_peer_as(handle, address.host));
      auto handshaken = step(deadline, [&](auto handler) {
        ws().next_layer().async_handshake(ssl::stream_base::client, handler);
      });
      // last_error_ is empty after a timeout, so that case keeps the step's own text.
      if (!handshaken) return Err(last_error_ ? tls_failure_text(last_error_, handle) : handshaken.error());
    }

    ws().read_message_max(kMaxMessageBytes);
    // The headers are copied since the stream keeps the decorator; set replaces a field, so the
    // last of two equal names wins.
    ws().set_option(websocket::stream_base::decorator([headers = request.headers](websocket::request_type& req) {
      for (const auto& [name, value] : headers) req.set(name, value);
    }));
    TRY(step(deadline, [&](auto handler) {
      ws().async_handshake(address.host_header(), address.path, handler);
    }));
    return Ok();
  }

  void send_text(std::string text) override {
    if (broken_) return;
    // Beast does not copy the bytes, so they sit in a member until the write has finished.
    write_buffer_ = std::move(text);
    bool done = false;
    ws().text(true);
    ws().async_write(net::buffer(write_buffer_), [&done](error_code, std::size_t) { done = true; });
    // A read left pending can also complete in this loop; its result waits in the members for the
    // next read call.
    if (!run_until(io_, done, Clock::now() + kWriteBound)) {
      // A peer that takes nothing for this long is gone; the next read
      // reports it.
      break_connection();
      drain(io_, done);
    }
  }

  ReadOutcome read(std::chrono::milliseconds bound) override {
    // A read already under way or finished is still reported first, even on a broken connection.
    if (broken_ && !read_pending_ && !read_finished_) return {ReadOutcome::Kind::Failed, "connection broken"};
    if (!read_pending_ && !read_finished_) start_read();
    // When the bound passes, the read stays pending and the next call takes it up, so a message
    // arriving slowly is not lost.
    run_until(io_, read_finished_, Clock::now() + bound);
    if (!read_finished_) return {ReadOutcome::Kind::Idle, {}};
    read_finished_ = false;
    if (read_error_) {
      if (read_error_ == websocket::error::closed) return {ReadOutcome::Kind::Closed, {}};
      return {ReadOutcome::Kind::Failed, read_error_.message()};
    }
    std::string text = beast::buffers_to_string(read_buffer_.data());
    // Emptied for binary messages too; otherwise the next message would be appended to this one.
    read_buffer_.consume(read_buffer_.size());
    if (!read_was_text_) return {ReadOutcome::Kind::Ignored, {}};
    return {ReadOutcome::Kind::Text, std::move(text)};
  }

  void close_politely() override {
    if (broken_) return;
    bool done = false;
    // Completes once the peer has answered the close frame, hence the bound.
    ws().async_close(websocket::close_code::none, [&done](error_code) { done = true; });
    if (!run_until(io_, done, Clock::now() + kCloseBound)) {
      break_connection();
      drain(io_, done);
    }
    break_connection();
  }

 private:
  Stream& ws() { return *holder_; }

  // SNI for names, and the certificate must name this host (or IP).
  static Result<void> check_peer_as(SSL* handle, const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(handle);
    error_code ec;
    net::ip::make_address(host, ec);
    bool is_ip = !ec;
    // SNI carries names only, so an address is just set as the identity to check.
    if (is_ip) {
      if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) return Err("invalid host address");
      return Ok();
    }
    if (SSL_set_tlsext_host_name(handle, host.c_str()) != 1) return Err("invalid host name");
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) != 1) return Err("invalid host name");
    return Ok();
  }

  // One asynchronous step of the connect within the overall deadline.
  template <typename Start>
  Result<void> step(Clock::time_point deadline, Start start) {
    bool done = false;
    error_code ec;
    start([&](error_code e) {
      ec = e;
      done = true;
    });
    last_error_ = {};
    if (!run_until(io_, done, deadline)) {
      // Closing the socket makes the operation finish with an error, and drain runs its handler
      // while `done` and `ec` still exist.
      break_connection();
      drain(io_, done);
      return Err("connect timed out");
    }
    last_error_ = ec;
    if (ec) return Err(ec.message());
    return Ok();
  }

  // Beast allows one outstanding read at a time, so call this only with both read flags clear.
  void start_read() {
    read_pending_ = true;
    ws().async_read(read_buffer_, [this](error_code ec, std::size_t) {
      read_error_ = ec;
      read_was_text_ = ws().got_text();
      read_pending_ = false;
      read_finished_ = true;
    });
  }

  void break_connection() {
    broken_ = true;
    error_code ignored;
    beast::get_lowest_layer(ws()).socket().close(ignored);
  }

  // Declared before the stream and so destroyed after it: the stream's socket refers to io_.
  net::io_context io_;
  ssl::context tls_;
  std::optional<Stream> holder_;
  beast::flat_buffer read_buffer_;
  std::string write_buffer_;
  error_code read_error_;
  error_code last_error_;
  bool read_pending_ = false;
  bool read_finished_ = false;
  bool read_was_text_ = false;
  bool broken_ = false;
};

// Opens a connection of that kind; the failing step's text otherwise.
template <bool Tls>
Result<std::unique_ptr<WsConnection>> open_as(const ConnectRequest& request) {
  auto connection = std::make_unique<BeastConnection<Tls>>();
  TRY(connection->open(request));
  return std::unique_ptr<WsConnection>(std::move(connection));
}

}  // namespace qm::ws::beast_connection
