#pragma once
// Identifiers come back from TEXT columns, settings and the game as decimal
// text; this is the one reading of it.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// An optional "+", then at least one digit and nothing else, within 64 bits.
inline std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace qm
