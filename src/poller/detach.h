#pragma once
// The pass whose live read failed: the reader goes back to detached, and
// everything that followed the game is told, written out or stopped.
#include <string>

#include "poller/poller_context.h"

namespace qm::poller {

inline constexpr std::chrono::seconds kAfterDetachSleep{5};

// Runs the detach; the pass then sleeps kAfterDetachSleep.
void detach_step(PollerContext& context, const std::string& error);

}  // namespace qm::poller
