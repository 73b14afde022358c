/*
 * Carries a connection through a chain of asynchronous steps: read a header, check it, send the
 * head, send the file in chunks, then read the next request or wind down. Each pending handler
 * holds a shared_ptr to the session, which therefore lives until the last handler returns without
 * starting another step. The next read or write starts only from the handler of the one before, so
 * the buffers are reused without locks. PeerTable holds sessions weakly, to count them and to
 * close a waiting one when its user is at the bound.
 */
#include "shell/media_http_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "diag/log.h"
#include "util/random_bytes.h"

namespace qm::shell::media_http {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

constexpr std::string_view kTarget = QM_TARGET("shell::media_http");
constexpr std::size_t kChunk = 64 * 1024;

// Borrows the text: a view taken from a request is good only until read_request replaces the
// parser.
std::string_view view_of(beast::string_view text) { return {text.data(), text.size()}; }

std::string status_line(unsigned status) {
  return fmt::format("HTTP/1.1 {} {}\r\n", status, std::string_view(http::obsolete_reason(http::int_to_status(status))));
}

}  // namespace

bool PeerTable::admit(const std::string& peer, const std::shared_ptr<Session>& session) {
  auto& held = by_peer_[peer];
  // Ended sessions are dropped here, at their peer's next connection, so the size below counts
  // living ones.
  held.remove_if([](const std::weak_ptr<Session>& weak) { return weak.expired(); });
  // New sessions go to the back, so the search meets the oldest first. With 32 living, a 33rd
  // closes the first waiting one, or is refused if none waits.
  if (held.size() >= kConnectionsPerUser) {
    auto idle = std::find_if(held.begin(), held.end(), [](const std::weak_ptr<Session>& weak) {
      auto other = weak.lock();
      return other && other->waiting();
    });
    if (idle == held.end()) return false;
    if (auto other = idle->lock()) other->close();
    // Erased at once, because the closed session lives on until its cancelled handlers have run
    // and would still count.
    held.erase(idle);
  }
  held.push_back(session);
  return true;
}

Session::Session(Tcp::socket socket, std::shared_ptr<const ServerSide> server)
    : stream_(std::move(socket)), server_(std::move(server)), linger_end_(stream_.get_executor()) {}

void Session::start() { read_request(kFirstRequestWithin); }

// May be called while a read is pending: that read then ends with an error and its handler calls
// this again, which is harmless as socket errors are ignored.
void Session::close() {
  waiting_ = false;
  linger_end_.cancel();
  beast::error_code ignored;
  stream_.socket().shutdown(Tcp::socket::shutdown_both, ignored);
  stream_.close();
}

void Session::read_request(std::chrono::seconds within) {
  waiting_ = true;
  // A parser takes one message, so each request gets a new one; buffer_ is kept because it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(kHeaderBytes);
  // One deadline for the whole header, however it trickles in.
  stream_.expires_after(within);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void Session::on_header(beast::error_code ec) {
  waiting_ = false;
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return refuse(431);
  // A client that left or ran out of time gets no answer. A read cut off by close() also ends
  // here, with operation_aborted.
  if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::operation_aborted || ec == net::error::bad_descriptor)
    return close();
  if (ec) return refuse(400);
  const auto& request = parser_->get();
  // Comes before the method and body checks, so a well-formed request without the prefix gets 404
  // whatever else it asks.
  if (!ours(request)) return refuse(404);
  if (request.method() != http::verb::get && request.method() != http::verb::head) return refuse(405);
  // Bodies are not read; on a kept connection one would be taken for the next request's header.
  if (parser_->chunked() || parser_->content_length().value_or(0) > 0) return refuse(400);
  serve(request);
}

// "/<prefix>/<percent-encoded path>", the query left off, with our Host.
bool Session::ours(const Parser::value_type& request) const {
  std::string_view target = view_of(request.target());
  target = target.substr(0, target.find('?'));
  const std::string& prefix = server_->prefix;
  const auto host = request.find(http::field::host);
  // The length test guards the indexing after it: with a 64-digit prefix the target must be longer
  // than 66 characters, two slashes and the prefix, plus a path.
  return target.size() > prefix.size() + 2 && target[0] == '/' &&
         secret_equal(target.substr(1, prefix.size()), prefix) && target[prefix.size() + 1] == '/' &&
         host != request.end() && view_of(host->value()) == server_->host;
}

void Session::serve(const Parser::value_type& request) {
  std::string_view target = view_of(request.target());
  target = target.substr(0, target.find('?'));
  // Skips the first slash and the prefix but keeps the second slash, which media_serve requires at
  // the start.
  const std::string_view path = target.substr(server_->prefix.size() + 1);
  std::optional<std::string_view> range;
  if (auto asked = request.find(http::field::range); asked != request.end()) range = view_of(asked->value());
  MediaResponse served = media_serve(path, range, server_->scope);
  log::debug(kTarget, "media served over loopback ({}): {}", served.status, path);

  keep_alive_ = parser_->keep_alive();
  head_ = status_line(static_cast<unsigned>(served.status));
  bool has_length = false;
  for (const auto& [name, value] : served.headers) {
    head_ += fmt::format("{}: {}\r\n", name, value);
    has_length = has_length || name == "Content-Length";
  }
  // Without a length, a client on a kept connection could not tell where an empty answer ends.
  if (!has_length) head_ += "Content-Length: 0\r\n";
  if (served.file >= 0) head_ += fmt::format("Content-Type: {}\r\nCache-Control: no-store\r\n", served.mime);
  head_ += keep_alive_ ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  // For HEAD the descriptor stays with `served`, which closes it on return, and remaining_ stays
  // 0, so only the head is sent.
  if (served.file >= 0 && request.method() == http::verb::get) {
    offset_ = served.offset;
    remaining_ = served.length;
    file_.reset(served.release_file());
  }
  stream_.expires_after(kWriteStall);
  net::async_write(stream_, net::buffer(head_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->close();
    self->write_next_chunk();
  });
}

void Session::write_next_chunk() {
  if (remaining_ == 0) return answered();
  // A 150000-byte range goes out as 65536, 65536 and 18928 bytes.
  chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, remaining_)));
  ssize_t got;
  do got = ::pread(file_.get(), chunk_.data(), chunk_.size(), static_cast<off_t>(offset_));
  while (got < 0 && errno == EINTR);
  // A file that shrank under us ends the answer short: the client sees the
  // connection close before the length it was promised.
  if (got <= 0) return close();
  // Armed anew for each chunk, so it limits a stall and not the length of the whole answer.
  stream_.expires_after(kWriteStall);
  net::async_write(stream_, net::buffer(chunk_.data(), static_cast<std::size_t>(got)),
                   [self = shared_from_this()](beast::error_code ec, std::size_t written) {
                     if (ec) return self->close();
                     self->offset_ += written;
                     self->remaining_ -= written;
                     self->write_next_chunk();
                   });
}

void Session::answered() {
  // Closed before the next wait, so an idle connection holds no descriptor.
  file_.reset();
  chunk_ = {};
  if (keep_alive_) return read_request(kNextRequestWithin);
  beast::error_code ignored;
  stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
  linger();
}

// A refusal ends the connection, since the rest of the request may be unread and the start of a
// next one unknown.
void Session::refuse(unsigned status) {
  keep_alive_ = false;
  head_ = status_line(status);
  if (status == 405) head_ += "Allow: GET, HEAD\r\n";
  head_ += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  stream_.expires_after(kLinger);
  net::async_write(stream_, net::buffer(head_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->close();
    beast::error_code ignored;
    self->stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
    self->linger();
  });
}

// Reads and drops what the client still sends until it closes or kLinger
// passes: closing with unread bytes would reset the connection, and the
// reset can take the refusal with it before the client has read it.
void Session::linger() {
  // Nothing more is answered: the connection may go for a new one.
  waiting_ = true;
  stream_.expires_after(kLinger);
  linger_end_.expires_after(kLinger);
  linger_end_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->close();
  });
  drained_ = 0;
  chunk_.resize(4096);
  drop_what_comes();
}

void Session::drop_what_comes() {
  stream_.async_read_some(net::buffer(chunk_), [self = shared_from_this()](beast::error_code ec, std::size_t got) {
    if (ec) return self->close();
    self->drained_ += got;
    // Four full reads of 4096 bytes reach the limit of 16384.
    if (self->drained_ >= kLingerDrainLimit) return self->close();
    self->drop_what_comes();
  });
}

}  // namespace qm::shell::media_http
