#pragma once
// Where a service socket connects: the product site's host with the
// service's path, over TLS unless the site is a plain-HTTP loopback origin
// (a local development or test server). Nothing else ever gives plain ws.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::ws {

struct ServiceAddress {
  bool tls = true;
  std::string host;  // without brackets for an IPv6 literal
  std::string port;
  std::string path;

  // "wss://host:port/path", for messages.
  std::string url() const;
  // The Host header value: the host, bracketed when IPv6, with the port
  // unless it is the scheme's default.
  std::string host_header() const;
};

// The site origin the sockets use: QUILLMARSH_SITE_ORIGIN when set and not
// empty, else the build's own origin.
std::string service_origin(std::string_view build_origin);

// The socket address of `path` on the site `origin` ("https://host[:port]").
Result<ServiceAddress> service_address(std::string_view origin, std::string_view path);

// True for "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

}  // namespace qm::ws
