/*
 * Builds requests to the product backend, attaches the credentials held at that moment, and
 * reduces each outcome to a body text or one error text. Both sending functions take the same
 * path: build the request, fill in body and content type, call http_send, then read the outcome.
 */
#include "backend/request.h"

#include "backend/auth/keychain.h"
#include "backend/config.h"
#include "backend/install_token.h"
#include "util/utf8.h"

namespace qm::backend {
namespace {

bool under_backend(std::string_view url) {
  const std::string& base = api_base_url();
  // The slash must follow the base directly: a longer host name that merely begins with the base
  // has another character there and is refused. The size test keeps the index in range and also
  // refuses the bare base.
  return url.size() > base.size() && url.starts_with(base) && url[base.size()] == '/';
}

bool is_full_url(std::string_view path) { return path.size() >= 4 && path.substr(0, 4) == "http"; }

}  // namespace

std::string backend_url(std::string_view path) {
  if (is_full_url(path)) return std::string(path);
  // One leading slash is dropped because the join adds its own, so "/match/5" and "match/5" give
  // the same URL.
  if (path.starts_with('/')) path.remove_prefix(1);
  return api_base_url() + "/" + std::string(path);
}

HttpRequest backend_build_request(std::string_view method, std::string_view path, bool authed) {
  HttpRequest request;
  request.method = method == "POST" ? "POST" : method == "PUT" ? "PUT" : "GET";
  request.url = backend_url(path);
  if (!authed) return request;
  // Tokens are read afresh for every request; a header goes out only when
  // its holder has a token now. Each hop is checked again, so a redirect to
  // another origin never carries them.
  const std::string& key = backend_api_key();
  // With an empty key the header takes the "Name;" form, libcurl's notation for a header sent
  // without a value.
  request.credential_headers.push_back(key.empty() ? "X-API-Key;" : "X-API-Key: " + key);
  if (auto install = install_token_current())
    request.credential_headers.push_back("Authorization: Bearer " + *install);
  if (auto app_token = app_token_current())
    request.credential_headers.push_back(app_token->empty() ? "X-App-Token;" : "X-App-Token: " + *app_token);
  request.credentials_for = under_backend;
  return request;
}

Result<std::string> backend_read_response(const HttpOutcome& outcome) {
  if (outcome.kind == HttpOutcome::Kind::Transport) return Err(outcome.transport_error);
  if (outcome.status < 400) {
    // A body that broke off is an error even under a good status, so callers do not get part of a
    // reply as if it were whole.
    if (outcome.read_error) return Err(*outcome.read_error);
    return utf8_lossy(outcome.body);
  }
  // For a rejection the status matters more than the body: if reading failed, a 503 still comes
  // back as "HTTP 503: " with nothing after it.
  std::string body = outcome.read_error ? std::string() : utf8_lossy(outcome.body);
  return Errf("HTTP {}: {}", outcome.status, body);
}

Result<std::string> backend_request(std::string_view method, std::string_view path, std::optional<std::string> body,
                                    bool authed) {
  HttpRequest request = backend_build_request(method, path, authed);
  if (body) {
    request.body = std::move(body);
    request.content_type = "application/json";
  }
  return backend_read_response(http_send(request));
}

Result<std::string> backend_post_with_content_type(std::string_view path, std::string body) {
  HttpRequest request = backend_build_request("POST", path, true);
  request.body = std::move(body);
  request.content_type = "application/octet-stream";
  // The match metadata goes up whole, megabytes on a home uplink.
  request.deadline = kUploadDeadline;
  return backend_read_response(http_send(request));
}

}  // namespace qm::backend
