#include "util/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace qm {
namespace {

// Lays out the shortest digits of |value|. `plain_low` and `plain_high` bound
// k, the decimal exponent with 10^(k-1) <= |value| < 10^k, for which the
// text stays in plain notation (plain_low < k <= plain_high).
template <typename Float>
void append_shortest(std::string& out, Float value, int plain_low, int plain_high) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  // Scientific form of the shortest round-trip digits: "d[.ddd]e±XX".
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buffer, ec == std::errc() ? end : buffer);
  std::size_t e_at = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e_at))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exponent_text = text.substr(e_at + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const int n = static_cast<int>(digits.size());
  const int k = exponent + 1;
  if (k > plain_low && k <= plain_high) {
    if (k <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-k), '0');
      out += digits;
    } else if (k < n) {
      out.append(digits, 0, static_cast<std::size_t>(k));
      out += '.';
      out.append(digits, static_cast<std::size_t>(k));
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(k - n), '0');
      out += ".0";
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  out += std::to_string(exponent);
}

}  // namespace

void append_float32(std::string& out, float value) { append_shortest(out, value, -6, 13); }

void append_float64(std::string& out, double value) { append_shortest(out, value, -5, 16); }

std::string float32_text(float value) {
  std::string out;
  append_float32(out, value);
  return out;
}

std::string float64_text(double value) {
  std::string out;
  append_float64(out, value);
  return out;
}

}  // namespace qm
