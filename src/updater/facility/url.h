#pragma once
// Addresses the self-update facility may fetch from: feeds, their
// signatures and release archives travel over https; plain http is let
// through only to this machine, where no one sits in between.
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::updater {

struct Url {
  std::string text;    // as given
  std::string scheme;  // lower case
  std::string host;    // as the client connects to it ("127.0.0.1", "[::1]")
};

// An absolute URL; the error is the parser's message.
Result<Url> url_parse_absolute(std::string_view text);

bool url_is_loopback_http(const Url& url);

// https anywhere, http only to a loopback host.
Result<void> url_check_transport(const Url& url);

// The same address with `suffix` appended to its path (the feed's
// signature sits beside it), query and fragment kept.
Result<Url> url_with_path_suffix(const Url& url, std::string_view suffix);

// The address without user information, query or fragment, for logs and
// error texts; works on text that does not parse too.
std::string url_for_log(std::string_view text);

}  // namespace qm::updater
