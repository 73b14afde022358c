#pragma once
// File names and file contents that reach diagnostic files must be text.
#include <string>
#include <string_view>

namespace qm::diag {

bool utf8_valid(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The first `count` code points of valid UTF-8 text.
std::string utf8_prefix(std::string_view text, std::size_t count);

}  // namespace qm::diag
