#pragma once
// The one HTTP client of the program: blocking libcurl transfers that share
// one connection cache, with the time limits every backend call gets.
// Redirects are followed here, hop by hop, so that each hop is judged
// afresh: credentials go only to hops the request allows, and a request may
// refuse a hop altogether (the bridge's host allow-list).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::backend {

inline constexpr std::size_t kMaxResponseBytes = 10 * 1024 * 1024;
inline constexpr int kMaxRedirects = 5;
// Connecting and the whole reply, every redirect included. The stall limit
// alone lets a server that sends a few bytes now and then hold a call, and
// the worker it runs on, for as long as it likes.
inline constexpr std::chrono::milliseconds kRequestDeadline{30'000};

struct HttpRequest {
  std::string method = "GET";  // "GET", "POST" or "PUT"
  std::string url;
  // "Name: value" lines sent on every hop.
  std::vector<std::string> headers;
  // Sent only on hops whose URL `credentials_for` accepts (API key, tokens).
  std::vector<std::string> credential_headers;
  std::function<bool(std::string_view url)> credentials_for;
  // An error text refuses the redirect to `url`; nothing lets it through.
  std::function<std::optional<std::string>(std::string_view url)> refuse_redirect;
  std::optional<std::string> body;
  std::string content_type;  // with a body only
  std::chrono::milliseconds deadline = kRequestDeadline;
};

struct HttpOutcome {
  enum class Kind { Response, Transport };
  Kind kind = Kind::Transport;
  int status = 0;
  std::string body;                       // the bytes read, as received
  std::optional<std::string> read_error;  // the body could not be read whole
  std::string transport_error;            // no usable response at all
};

// Past the request's deadline the call ends with deadline_text(): as the
// transport error when no status came, else as the body's read error.
HttpOutcome http_send(const HttpRequest& request);
std::string deadline_text(std::chrono::milliseconds deadline);

// The host of a URL as the client would connect to it: lower case, without
// user information or port. Nothing when the URL does not parse.
std::optional<std::string> url_host(std::string_view url);

}  // namespace qm::backend
