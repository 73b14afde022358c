/*
 * Writes a duration in ns, µs, ms or s, picking the unit by size and then rounding within it.
 */
#include "history/duration_text.h"

#include <fmt/format.h>

namespace qm::history {
namespace {

// Up to `decimals` places, trailing zeros and a bare point dropped.
std::string trimmed(double value, int decimals) {
  std::string text = fmt::format("{:.{}f}", value, decimals);
  // Without a point the zeros belong to the number: "100" must not become "1".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string duration_text(std::chrono::nanoseconds duration) {
  const double ns = static_cast<double>(duration.count());
  if (ns < 1e3) return trimmed(ns, 0) + "ns";
  if (ns < 1e6) return trimmed(ns / 1e3, 1) + "µs";
  if (ns < 1e9) return trimmed(ns / 1e6, 1) + "ms";
  // 1,500,000,000 ns is formatted as "1.500" and trimmed to "1.5s".
  return trimmed(ns / 1e9, 3) + "s";
}

}  // namespace qm::history
