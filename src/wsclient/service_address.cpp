/*
 * Splits a site origin by hand into host and port, joins the service's path to them and decides on
 * TLS; the methods of ServiceAddress format the result back into text. Each malformed origin ends
 * in the same error, which quotes the whole input. The TLS choice comes after the host is parsed
 * because the loopback exception depends on it, and the default port comes last because it depends
 * on TLS.
 */
#include "wsclient/service_address.h"

#include "util/outside_origins.h"
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <boost/asio/ip/address.hpp>

namespace qm::ws {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string ServiceAddress::url() const { return (tls ? "wss://" : "ws://") + host_header() + path; }

std::string ServiceAddress::host_header() const {
  // service_address leaves a colon only in a host that came in brackets, so a colon marks IPv6:
  // "::1" with port 8080 over plain ws gives "[::1]:8080".
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != (tls ? "443" : "80")) out += ":" + port;
  return out;
}

std::string service_origin(std::string_view build_origin) {
  const char* variable = std::getenv(std::string(kSiteOriginVariable).c_str());
  if (variable && *variable) return variable;
  return std::string(build_origin);
}

bool is_loopback_host(std::string_view host) {
  // make_address parses literals and resolves no names, so "localhost" needs its own test; other
  // names fail to parse and count as not loopback.
  if (lower(host) == "localhost") return true;
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

Result<ServiceAddress> service_address(std::string_view origin, std::string_view path) {
  std::size_t scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return Errf("invalid site origin {:?}", std::string(origin));
  std::string scheme = lower(origin.substr(0, scheme_end));
  if (scheme != "https" && scheme != "http") return Errf("invalid site origin {:?}", std::string(origin));
  std::string_view rest = origin.substr(scheme_end + 3);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty() || rest.find_first_of("/?#@") != std::string_view::npos)
    return Errf("invalid site origin {:?}", std::string(origin));

  ServiceAddress address;
  std::string_view port;
  bool has_port = false;
  if (rest.front() == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Errf("invalid site origin {:?}", std::string(origin));
    address.host = std::string(rest.substr(1, close - 1));
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Errf("invalid site origin {:?}", std::string(origin));
      has_port = true;
      port = after.substr(1);
    }
  } else {
    std::size_t colon = rest.find(':');
    address.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      has_port = true;
      port = rest.substr(colon + 1);
    }
  }
  if (address.host.empty() || (has_port && !all_digits(port)))
    return Errf("invalid site origin {:?}", std::string(origin));

  address.tls = !(scheme == "http" && is_loopback_host(address.host));
  address.port = port.empty() ? (address.tls ? "443" : "80") : std::string(port);
  address.path = std::string(path);
  return address;
}

}  // namespace qm::ws
