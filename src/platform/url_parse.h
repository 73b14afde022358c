#pragma once
// Absolute URLs as the program checks them before loading or reading them.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::optional<std::string> fragment;  // the text after "#", as written
};

// Fails with the parser's message for anything but an absolute URL.
Result<ParsedUrl> url_parse(std::string_view url);

}  // namespace qm::platform
