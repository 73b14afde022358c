/*
 * Parses and judges addresses with curl's own URL parser, so the host checked here is read the way
 * the transfer code will read it. url_parse_absolute yields the Url that the transport checks work
 * on, and url_with_path_suffix sends its result back through it. url_for_log works on plain text
 * instead and needs no valid address.
 */
#include "updater/facility/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>

#include "util/text.h"

namespace qm::updater {
namespace {

struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A part that is absent or unreadable comes back as an empty string; curl allocates the value, so
// it is copied and freed here.
std::string url_part(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

Result<UrlHandle> url_handle(std::string_view text) {
  if (text.empty()) return Err("empty URL");
  if (text.find("://") == std::string_view::npos) return Err("relative URL without a base");
  UrlHandle handle(curl_url());
  if (!handle) return Err("out of memory");
  std::string copy(text);
  // Schemes curl cannot transfer still parse, which leaves the refusal to the transport check and
  // its clearer message.
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return Err(curl_url_strerror(rc));
  return handle;
}

}  // namespace

Result<Url> url_parse_absolute(std::string_view text) {
  UrlHandle handle = TRY(url_handle(text));
  Url url;
  url.text = std::string(text);
  url.scheme = to_lower_ascii(url_part(handle.get(), CURLUPART_SCHEME));
  url.host = to_lower_ascii(url_part(handle.get(), CURLUPART_HOST));
  if (url.host.empty()) return Err("No host part in the URL");
  return url;
}

bool url_is_loopback_http(const Url& url) {
  if (url.scheme != "http") return false;
  // The parser keeps the brackets of an IPv6 host, hence the bracketed form.
  if (url.host == "localhost" || url.host == "[::1]") return true;
  // An address literal in 127.0.0.0/8, not a name that merely starts so.
  in_addr address{};
  return ::inet_pton(AF_INET, url.host.c_str(), &address) == 1 &&
         (ntohl(address.s_addr) >> 24) == 127;
}

Result<void> url_check_transport(const Url& url) {
  if (url.scheme == "https" || url_is_loopback_http(url)) return {};
  return Errf("{} must use https (plain http only to this machine)", url_for_log(url.text));
}

Result<Url> url_with_path_suffix(const Url& url, std::string_view suffix) {
  UrlHandle handle = TRY(url_handle(url.text));
  // Changing only the path puts the suffix ahead of a query: /feed.json?x=1 with .minisig becomes
  // /feed.json.minisig?x=1.
  std::string path = url_part(handle.get(), CURLUPART_PATH) + std::string(suffix);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0); rc != CURLUE_OK)
    return Err(curl_url_strerror(rc));
  return url_parse_absolute(url_part(handle.get(), CURLUPART_URL));
}

std::string url_for_log(std::string_view text) {
  std::string_view kept = text.substr(0, text.find_first_of("?#"));
  auto scheme_end = kept.find("://");
  if (scheme_end == std::string_view::npos) return std::string(kept);
  std::size_t authority_start = scheme_end + 3;
  std::size_t authority_end = kept.find('/', authority_start);
  std::string_view authority = kept.substr(authority_start, authority_end - authority_start);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(kept);
  std::string out(kept.substr(0, authority_start));
  out += authority.substr(at + 1);
  if (authority_end != std::string_view::npos) out += kept.substr(authority_end);
  return out;
}

}  // namespace qm::updater
