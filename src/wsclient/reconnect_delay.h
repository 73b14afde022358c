#pragma once
// The back-off between connection attempts of the service sockets:
// 3 s doubling per attempt up to 60 s, plus up to 999 ms of jitter so that
// many clients dropped at once do not all come back in the same second.
#include <cstdint>

#include "util/time.h"

namespace qm::ws {

// The delay before the next attempt after `attempt` consecutive failures.
// The jitter is the wall clock's nanoseconds since 1970 modulo 1000.
Millis reconnect_delay(std::uint32_t attempt);
// The same with the wall clock given (0 before 1970).
Millis reconnect_delay(std::uint32_t attempt, std::uint64_t unix_nanos);

// attempt + 1, staying at the largest value.
std::uint32_t next_attempt_count(std::uint32_t attempt);

}  // namespace qm::ws
