#pragma once
// The text form of the byte patterns by which the engine's globals are
// found in the game module: tokens separated by white space, each a
// hexadecimal byte ("48", "0d", "+0A") or a wildcard ("??", and anything
// that does not read as a byte).
#include <cstdint>
#include <string_view>

namespace qm::reader {

struct PatternToken {
  enum class Kind : std::uint8_t { End, Byte, Wildcard };
  Kind kind = Kind::End;
  std::uint8_t value = 0;  // Byte only

  bool operator==(const PatternToken&) const = default;
};

// Takes the next token off the front of `text`; End once only white space
// is left.
PatternToken signature_pattern_parse(std::string_view& text);

}  // namespace qm::reader
