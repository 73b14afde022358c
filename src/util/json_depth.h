#pragma once
// Nesting limits for JSON from outside. Parsing, copying and writing a value
// all recurse once per level, so a value nested tens of thousands deep takes
// the thread's stack with it; no document of the program comes near 512.
#include <cstddef>
#include <string_view>

#include "util/json.h"

namespace qm {

inline constexpr std::size_t kJsonMaxDepth = 512;

struct DepthLimitedParse {
  // The parsed value, or the parser's own message. When `too_deep` is set
  // the containers past the limit are left out of it.
  Result<Json> value;
  bool too_deep = false;
};

// Parses without ever holding more than `max_depth` nested containers.
DepthLimitedParse json_parse_depth_limited(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// JSON from outside the program (a server, a socket, a feed, another
// program): a text nested deeper than `max_depth` is refused whole with
// json_too_deep_text, anything else parses as json_parse does.
Result<Json> json_parse_untrusted(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// True when `value` holds containers nested more than `max_depth` deep (a
// scalar is 0 deep, [] is 1). Walks without recursion.
bool json_depth_exceeds(const Json& value, std::size_t max_depth = kJsonMaxDepth);

// True when the brackets of `text`, outside its strings, open more than
// `max_depth` deep: what a parser of the text would have to descend, whether
// or not the rest of it is JSON. For text passed on to a reader we do not
// run (the page parses what the HTTP bridge answers). Reads each byte once
// and allocates nothing.
bool json_text_depth_exceeds(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// "nested deeper than 512 levels"
std::string json_too_deep_text(std::size_t max_depth = kJsonMaxDepth);

}  // namespace qm
