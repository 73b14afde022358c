#pragma once
// One connection of the loopback media server (media_http.h), from its
// first byte to its close, and the table of connections per local user
// that bounds how many one user may hold. Everything here runs on the
// server's one thread.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/owned_fd.h"
#include "shell/media_scheme.h"

namespace qm::shell::media_http {

using Tcp = boost::asio::ip::tcp;

// The whole header of a request, request line included.
inline constexpr std::size_t kHeaderBytes = 8 * 1024;
// A new connection's first request must be complete within this, and a
// connection kept open waits this long for its next one.
inline constexpr std::chrono::seconds kFirstRequestWithin{2};
inline constexpr std::chrono::seconds kNextRequestWithin{5};
// A media element that pauses stops reading; one that stays paused this
// long is let go and reconnects when it plays again.
inline constexpr std::chrono::seconds kWriteStall{120};
// After a refusal, what the client still sends is read and dropped this
// long, so the refusal reaches it before the connection closes; the close
// comes at that time however much keeps arriving, or sooner once this many
// bytes were dropped.
inline constexpr std::chrono::seconds kLinger{1};
inline constexpr std::size_t kLingerDrainLimit = 16 * 1024;
inline constexpr std::size_t kConnectionsPerUser = 32;

class Session;

// The connections of each local user (or, where the kernel does not say
// who it is, of each address). A user at the bound gets a new connection
// only by giving up its oldest one that answers nothing now; one whose
// connections all serve gets none.
class PeerTable {
 public:
  bool admit(const std::string& peer, const std::shared_ptr<Session>& session);

 private:
  std::map<std::string, std::list<std::weak_ptr<Session>>> by_peer_;
};

// What every connection of one server shares.
struct ServerSide {
  MediaScope scope;
  std::string prefix;  // 64 hex digits, no slash
  std::string host;    // the Host header a request must carry
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Tcp::socket socket, std::shared_ptr<const ServerSide> server);
  void start();
  // True while nothing is being answered: between requests, and after a
  // refusal.
  bool waiting() const { return waiting_; }
  void close();

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

  void read_request(std::chrono::seconds within);
  void on_header(boost::beast::error_code ec);
  bool ours(const Parser::value_type& request) const;
  void serve(const Parser::value_type& request);
  void write_next_chunk();
  void answered();
  void refuse(unsigned status);
  void linger();
  void drop_what_comes();

  boost::beast::tcp_stream stream_;
  // The fixed end of a linger. The stream's own timeout is armed afresh
  // with each read, so a client that never stops sending never met it.
  boost::asio::steady_timer linger_end_;
  std::size_t drained_ = 0;
  std::shared_ptr<const ServerSide> server_;
  boost::beast::flat_buffer buffer_{2 * kHeaderBytes};
  std::optional<Parser> parser_;
  bool waiting_ = false;
  bool keep_alive_ = false;
  std::string head_;
  platform::OwnedFd file_;
  std::uint64_t offset_ = 0;
  std::uint64_t remaining_ = 0;
  std::vector<char> chunk_;
};

}  // namespace qm::shell::media_http
