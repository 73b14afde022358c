#pragma once
// What a service socket tells the interface besides its status: why the
// last attempt to connect failed and when the next one is due. Without it a
// page could only say "connecting" while nothing ever connects.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"

namespace qm::ws {

struct LinkRetry {
  // The last failed connect's error text; a connection clears it.
  std::optional<std::string> error;
  // Milliseconds since 1970 of the next attempt, while one is scheduled.
  std::optional<std::uint64_t> next_attempt_ms;
  friend bool operator==(const LinkRetry&, const LinkRetry&) = default;
};

// The two members a feature document carries for it, `connectionError` and
// `nextAttemptAt`, null when unknown.
inline void link_retry_members(Json& document, const LinkRetry& retry) {
  document["connectionError"] = retry.error ? Json(*retry.error) : Json(nullptr);
  document["nextAttemptAt"] = retry.next_attempt_ms ? Json(*retry.next_attempt_ms) : Json(nullptr);
}

}  // namespace qm::ws
