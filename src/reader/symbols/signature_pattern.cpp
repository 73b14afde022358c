/*
 * Cuts pattern text into tokens, one per call. The caller's view is the only state: it is moved
 * past each token taken, so repeated calls walk the whole pattern until End.
 */
#include "reader/symbols/signature_pattern.h"

#include <optional>

namespace qm::reader {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One optional "+", then hexadecimal digits whose value stays below 0x100
// (leading zeros are fine).
std::optional<std::uint8_t> hex_byte(std::string_view token) {
  if (token.starts_with('+')) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : token) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
    // Tested after each digit, so the value never exceeds 255 * 16 + 15 and a long token cannot
    // overflow. "00048" gives 0x48, while "100" is refused at 256.
    if (value > 0xFF) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

PatternToken signature_pattern_parse(std::string_view& text) {
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !is_space(text[end])) ++end;
  const std::string_view token = text.substr(start, end - start);
  // Done before the token is classified, so bad tokens advance too. `token` still views its
  // characters.
  text.remove_prefix(end);
  if (token.empty()) return {PatternToken::Kind::End};
  if (token == "?" || token == "??") return {PatternToken::Kind::Wildcard};
  if (auto byte = hex_byte(token)) return {PatternToken::Kind::Byte, *byte};
  return {PatternToken::Kind::Wildcard};
}

}  // namespace qm::reader
