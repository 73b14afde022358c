#include "util/number_text.h"

#include <charconv>
#include <cmath>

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
  // Scientific form of the shortest round-trip digits: "d[.ddd]e±XX".
  char scientific[40];
  const char* end =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value), std::chars_format::scientific).ptr;
  char digits[24];
  int n = 0;
  const char* at = scientific;
  for (; at < end && *at != 'e'; ++at)
    if (*at != '.') digits[n++] = *at;
  ++at;  // the 'e'
  const bool negative_exponent = at < end && *at == '-';
  if (at < end && (*at == '+' || *at == '-')) ++at;
  int exponent = 0;
  for (; at < end; ++at) exponent = exponent * 10 + (*at - '0');
  if (negative_exponent) exponent = -exponent;

  // Laid out in a local buffer and appended once: the longest text, a
  // float64 just inside plain notation, is under 30 bytes.
  char text[48];
  char* t = text;
  if (std::signbit(value)) *t++ = '-';
  auto put_digits = [&](int from, int to) {
    for (int i = from; i < to; ++i) *t++ = digits[i];
  };
  const int k = exponent + 1;
  if (k > plain_low && k <= plain_high) {
    if (k <= 0) {
      *t++ = '0';
      *t++ = '.';
      for (int i = 0; i < -k; ++i) *t++ = '0';
      put_digits(0, n);
    } else if (k < n) {
      put_digits(0, k);
      *t++ = '.';
      put_digits(k, n);
    } else {
      put_digits(0, n);
      for (int i = n; i < k; ++i) *t++ = '0';
      *t++ = '.';
      *t++ = '0';
    }
  } else {
    *t++ = digits[0];
    if (n > 1) {
      *t++ = '.';
      put_digits(1, n);
    }
    *t++ = 'e';
    t = std::to_chars(t, text + sizeof text, exponent).ptr;
  }
  out.append(text, static_cast<std::size_t>(t - text));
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
