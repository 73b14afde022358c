/*
 * Turns a failure count into a wait. One overload reads the wall clock and passes it to the other,
 * which depends only on its arguments.
 */
#include "wsclient/reconnect_delay.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace qm::ws {

Millis reconnect_delay(std::uint32_t attempt, std::uint64_t unix_nanos) {
  constexpr std::uint64_t kFirst = 3000, kLongest = 60000;
  // Shifting a 64-bit value by 64 or more is undefined, so the count is bounded first. The cap
  // already holds from attempt 5: 3000 << 5 is 96000, cut to 60000.
  std::uint32_t n = std::min<std::uint32_t>(attempt, 20);
  // 3000 << 20 fits easily in 64 bits; the cap is what bounds it.
  std::uint64_t base = std::min(kFirst << n, kLongest);
  // Attempt 2 with unix_nanos 1234 gives 12000 + 234 = 12234 ms.
  return Millis(base + unix_nanos % 1000);
}

Millis reconnect_delay(std::uint32_t attempt) {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return reconnect_delay(attempt, nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0);
}

std::uint32_t next_attempt_count(std::uint32_t attempt) {
  // Wrapping to 0 would drop the delay back to 3 s.
  return attempt == std::numeric_limits<std::uint32_t>::max() ? attempt : attempt + 1;
}

}  // namespace qm::ws
