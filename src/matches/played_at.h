#pragma once
// `playedAt` of a match record is milliseconds since 1970 wherever it is
// read. Outside services give a match's time in seconds or in milliseconds;
// no match of the game is older than 1973 in milliseconds (10^11 ms), so a
// smaller value is seconds.
#include <cstdint>

namespace qm::matches {

inline constexpr std::int64_t kSecondsBelow = 100'000'000'000;

inline std::int64_t played_at_ms(std::int64_t seconds_or_ms) {
  return seconds_or_ms < kSecondsBelow ? seconds_or_ms * 1000 : seconds_or_ms;
}

}  // namespace qm::matches
