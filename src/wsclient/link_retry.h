#pragma once
// What a service socket tells the interface besides its status: why the
// last attempt to connect failed and when the next one is due. Without it a
// page could only say "connecting" while nothing ever connects.
#include <cstdint>
#include <optional>
#include <string>

namespace qm::ws {

struct LinkRetry {
  // The last failed connect's error text; a connection clears it.
  std::optional<std::string> error;
  // Milliseconds since 1970 of the next attempt, while one is scheduled.
  std::optional<std::uint64_t> next_attempt_ms;
  friend bool operator==(const LinkRetry&, const LinkRetry&) = default;
};

}  // namespace qm::ws
