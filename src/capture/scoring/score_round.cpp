/*
 * Tests for NaN and both 64-bit limits before the cast, because converting a double that does not
 * fit the integer type is undefined behavior in C++.
 */
#include "capture/scoring/score_round.h"

#include <cmath>
#include <limits>

namespace qm::capture {

std::int64_t score_round(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is exactly representable; everything below it converts safely.
  constexpr double kLimit = 9223372036854775808.0;
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace qm::capture
