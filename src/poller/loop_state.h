#pragma once
// What the poller keeps from pass to pass. Private to its thread, never
// stored.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "util/time.h"

namespace qm::poller {

inline constexpr std::uint64_t kSchemaBackoffStart = 5;
inline constexpr std::uint64_t kSchemaBackoffCap = 30;  // doubled: at most 60 s between attempts

// The roster texts last logged (each line is written once per change).
struct RosterLogMemory {
  std::optional<std::string> hideout_party;
  std::optional<std::string> roster_signature;
};

struct LoopState {
  std::optional<std::string> last_not_attached_reason;
  std::uint32_t attach_failures = 0;
  std::uint32_t schema_attempts = 0;
  std::optional<MonoTime> last_schema_attempt;
  std::uint64_t schema_backoff_s = kSchemaBackoffStart;
  RosterLogMemory roster_logs;
};

}  // namespace qm::poller
