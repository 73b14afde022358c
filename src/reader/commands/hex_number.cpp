/*
 * Finds a run of hexadecimal digits inside free text and folds it into a 64-bit number.
 */
#include "reader/commands/hex_number.h"

#include <optional>

#include "util/text.h"

namespace qm::reader {
namespace {

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

std::string_view digits_start(std::string_view text) {
  // The prefix is sought first: in "addr=0X10" the letter a is itself a hexadecimal digit and
  // would otherwise start the run.
  for (std::string_view prefix : {"0x", "0X"})
    if (auto at = text.find(prefix); at != std::string_view::npos) return text.substr(at + prefix.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (hex_digit(text[i])) return text.substr(i);
  return {};
}

}  // namespace

std::uint64_t hex_number_parse(std::string_view text) {
  std::string_view rest = digits_start(trim(text));
  std::uint64_t value = 0;
  for (char c : rest) {
    auto digit = hex_digit(c);
    if (!digit) break;
    // A set bit among the top four would be shifted out next. Leading zeros never trigger this.
    if (value >> 60 != 0) return 0;  // a seventeenth significant digit
    value = value << 4 | *digit;
  }
  return value;
}

}  // namespace qm::reader
