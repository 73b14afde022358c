#pragma once
// After a failed live read: did the game leave the process list (a routine
// exit), or is it still listed once the grace period is over? One INFO line
// tells which; nothing else changes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "poller/pacing.h"
#include "util/time.h"

namespace qm::poller {

inline constexpr std::chrono::seconds kClassifyGrace{6};
inline constexpr std::chrono::milliseconds kClassifyProbe{250};

// Whether the system lists a process with this id at this moment. A zombie
// is listed until its parent reaps it, as an exited process held by an
// open handle stays listed elsewhere.
bool process_listed(std::uint32_t pid);

struct ClassifyProbe {
  const Clock* clock = &system_clock();
  Sleeper sleep = monotonic_sleep;
  std::function<bool(std::uint32_t)> listed = process_listed;
};

// The classification, run on the blocking pool.
void detach_classify(std::uint32_t pid, const std::string& error, const ClassifyProbe& probe = {});

}  // namespace qm::poller
