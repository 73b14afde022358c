/*
 * Carries the interface's HTTP requests either to allow-listed outside hosts or to the backend.
 * The http_bridge pair goes through bridge_send, which checks the first URL and hands the same
 * check to the HTTP client for redirects. The quillmarsh pair first reduces its argument to a
 * backend path with backend_path_of, then consults the response cache and only on a miss calls
 * backend_request. Both routes end in readable_reply, so an overly nested reply becomes an error
 * before it is returned or cached.
 */
#include "backend/bridge.h"

#include "backend/config.h"
#include "backend/request.h"
#include "backend/response_cache.h"
#include "util/json_depth.h"
#include "util/outside_origins.h"

namespace qm::backend {
namespace {

bool has_scheme(std::string_view path) {
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  if (path.empty() || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  // A colon counts only if nothing but scheme characters precede it: "mailto:x" has a scheme,
  // while "quests/a:b" has none because the slash ends the scan first.
  for (char c : path.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// The page parses every reply it is handed, so a reply nested deeper than
// the program itself reads JSON stops here, as the page's own messages do
// at the command channel (the HTTP client already caps its size).
Result<std::string> readable_reply(std::string_view command, Result<std::string> reply) {
  // A reply that is already an error passes through unchanged.
  if (reply && json_text_depth_exceeds(*reply)) return Errf("{}: the reply is {}", command, json_too_deep_text());
  return reply;
}

std::optional<std::string> body_text(const std::optional<Json>& body) {
  // An absent body and a JSON null both mean that no body is sent. Other values are sent as JSON
  // text, so an empty string goes out as two quote characters.
  if (!body || body->is_null()) return std::nullopt;
  return json_dump(*body);
}

}  // namespace

// The allow-list holds on every hop: a listed host that redirects elsewhere
// must not carry the interface there.
Result<std::string> bridge_send(std::string_view command, std::string_view method, std::string_view url,
                                std::optional<std::string> body, std::function<bool(std::string_view)> allowed) {
  if (!allowed(url)) return Errf("{}: host not allow-listed: {}", command, url);
  HttpRequest request = backend_build_request(method, url, false);
  // The closure holds its own copy of the command name, since the parameter is only a view.
  request.refuse_redirect = [command = std::string(command), allowed](std::string_view next) -> std::optional<std::string> {
    if (allowed(next)) return std::nullopt;
    return fmt::format("{}: host not allow-listed: {}", command, next);
  };
  if (body) {
    request.body = std::move(body);
    request.content_type = "application/json";
  }
  return readable_reply(command, backend_read_response(http_send(request)));
}

namespace {

// A game-assets service the environment moved (a test's loopback server)
// is the one the page's lists come from now; only that origin itself.
bool under_moved_origin(std::string_view url) {
  // The character after the origin must be a slash. Without that test an origin ending in port 80
  // would also match port 8080.
  for (const std::string& origin : {game_assets_origin(), game_assets_bucket_origin()})
    if (url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/') return true;
  return false;
}

}  // namespace

bool url_host_allowed(std::string_view url) {
  // Tested before the https rule, because a moved origin may be plain http.
  if (under_moved_origin(url)) return true;
  if (!url.starts_with("https://")) return false;
  auto host = url_host(url);
  if (!host) return false;
  for (const std::string& allowed : http_bridge_hosts()) {
    if (*host == allowed) return true;
    // A subdomain needs a dot right before the listed name. With "x.test" listed, "a.x.test"
    // passes, since index 8 - 6 - 1 = 1 holds the dot; "bax.test" has an "a" there and is refused.
    if (host->size() > allowed.size() + 1 && host->ends_with(allowed) &&
        (*host)[host->size() - allowed.size() - 1] == '.')
      return true;
  }
  return false;
}

bool is_backend_path(std::string_view path) {
  if (path.starts_with("//") || path.starts_with("\\")) return false;
  if (path.size() >= 4 && path.substr(0, 4) == "http") return false;
  return !has_scheme(path);
}

std::optional<std::string> backend_path_of(std::string_view path) {
  const std::string& base = api_base_url();
  // The remainder must be empty or begin with a slash or question mark: the base alone gives "/",
  // and the base plus "?a=1" gives "/?a=1". If a base ending in "api" is continued as "apis", the
  // text is no path below it and goes on to the is_backend_path test.
  if (path.starts_with(base)) {
    std::string_view rest = path.substr(base.size());
    if (rest.empty()) return "/";
    if (rest.front() == '/') return std::string(rest);
    if (rest.front() == '?') return "/" + std::string(rest);
  }
  if (is_backend_path(path)) return std::string(path);
  return std::nullopt;
}

Result<std::string> http_bridge_get(std::string_view url) {
  return bridge_send("http_get", "GET", url, std::nullopt, url_host_allowed);
}

Result<std::string> http_bridge_post(std::string_view url, const std::optional<Json>& body) {
  return bridge_send("http_post", "POST", url, body_text(body), url_host_allowed);
}

Result<std::string> quillmarsh_bridge_get(std::string_view given) {
  std::optional<std::string> path = backend_path_of(given);
  if (!path) return Errf("quillmarsh_get: not a backend path: {}", given);
  // The key form of the path is also what is sent, so the cached reply belongs to exactly the
  // request that was made.
  std::string keyed = response_cache_key(*path);
  auto ttl = response_cache_ttl(keyed);
  std::string key = "GET:" + keyed;
  // Without a lifetime for this path the cache is neither read nor written.
  if (ttl)
    if (auto hit = response_cache().lookup(key)) return std::move(*hit);
  // TRY returns on an error, so failed requests and overly nested replies never reach the insert
  // below.
  std::string body = TRY(readable_reply("quillmarsh_get", backend_request("GET", keyed, std::nullopt, true)));
  if (ttl && response_cacheable(keyed, body)) response_cache().insert(key, *ttl, body);
  return body;
}

Result<std::string> quillmarsh_bridge_post(std::string_view given, const std::optional<Json>& body) {
  std::optional<std::string> path = backend_path_of(given);
  if (!path) return Errf("quillmarsh_post: not a backend path: {}", given);
  std::optional<std::string> text = body_text(body);
  auto ttl = response_cache_ttl(*path);
  // The key must be built before text is moved into the request. It includes a hash of the body,
  // so posts to one path with different bodies do not share an entry by path alone, and the
  // "POST:" prefix keeps them apart from GET entries.
  std::string key = fmt::format("POST:{}:{}", *path, response_cache_body_hash(text));
  if (ttl)
    if (auto hit = response_cache().lookup(key)) return std::move(*hit);
  std::string reply = TRY(readable_reply("quillmarsh_post", backend_request("POST", *path, std::move(text), true)));
  if (ttl) response_cache().insert(key, *ttl, reply);
  return reply;
}

}  // namespace qm::backend
