#include "shell/media_http.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "diag/log.h"
#include "platform/socket_peer.h"
#include "shell/media_http_session.h"
#include "util/owned_threads.h"
#include "util/random_bytes.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

namespace net = boost::asio;
using media_http::Tcp;

constexpr std::string_view kTarget = QM_TARGET("shell::media_http");

// Who a connection counts against: the local user the kernel names, else
// the address it came from.
std::string peer_of(Tcp::socket& socket) {
  if (auto user = platform::tcp_peer_user(socket.native_handle())) return fmt::format("user {}", *user);
  boost::system::error_code ec;
  auto remote = socket.remote_endpoint(ec);
  return ec ? std::string("unknown") : "address " + remote.address().to_string();
}

}  // namespace

struct MediaHttp::State {
  net::io_context io{1};
  Tcp::acceptor acceptor{io};
  std::shared_ptr<media_http::ServerSide> side = std::make_shared<media_http::ServerSide>();
  media_http::PeerTable peers;
  std::string base;
  std::future<void> stopped;
  // "media-http". Last, so that it goes first: its stop, the program's or
  // the server's end, stops the loop while the loop is still there.
  ThreadOwner threads{"media-server"};

  void accept_next();
};

void MediaHttp::State::accept_next() {
  acceptor.async_accept([this](boost::system::error_code ec, Tcp::socket socket) {
    // Only an aborted accept or a closed acceptor ends the chain; after another error the next
    // accept is still queued, so one failed connection does not stop the server.
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      const std::string peer = peer_of(socket);
      // A refused session has no other owner than this pointer, so its socket closes at the end of
      // the block.
      auto session = std::make_shared<media_http::Session>(std::move(socket), side);
      if (peers.admit(peer, session)) session->start();
      else log::debug(kTarget, "media over loopback: connection of {} refused, its connections all serve", peer);
    }
    accept_next();
  });
}

Result<std::unique_ptr<MediaHttp>> MediaHttp::start(MediaScope scope) {
  auto state = std::make_unique<State>();
  state->side->scope = std::move(scope);
  state->side->prefix = random_hex(32);
  boost::system::error_code ec;
  // Port 0 lets the system choose, so the real number is read back after the bind.
  const Tcp::endpoint loopback(net::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(loopback.protocol(), ec);
  if (!ec) state->acceptor.bind(loopback, ec);
  if (!ec) state->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return Err("media over loopback: could not listen on 127.0.0.1: " + ec.message());
  const unsigned short port = state->acceptor.local_endpoint(ec).port();
  if (ec) return Err("media over loopback: " + ec.message());
  // Requests must carry exactly this text as Host: with port 40123, "localhost:40123" is answered
  // 404.
  state->side->host = fmt::format("127.0.0.1:{}", port);
  state->base = fmt::format("http://{}/{}", state->side->host, state->side->prefix);
  state->accept_next();

  auto done = std::make_shared<std::promise<void>>();
  state->stopped = done->get_future();
  state->threads.on_stop([io = &state->io] { io->stop(); });
  State* self = state.get();
  auto spawned = state->threads.start("media-http", [self, done] {
    run_catching_panic([self] { self->io.run(); });
    done->set_value();
  });
  if (!spawned) return Err("media over loopback: " + spawned.error());
  log::info(kTarget, "media over loopback on port {}", port);
  return std::unique_ptr<MediaHttp>(new MediaHttp(std::move(state)));
}

MediaHttp::MediaHttp(std::unique_ptr<State> state) : state_(std::move(state)) {}

MediaHttp::~MediaHttp() {
  if (!state_->stopped.valid()) return;
  // The connections go with the loop's handlers, on this thread, once the
  // loop has ended.
  state_->io.stop();
  // Without this wait the state would be freed under a thread still inside run().
  state_->stopped.wait();
}

const std::string& MediaHttp::base() const { return state_->base; }

}  // namespace qm::shell
