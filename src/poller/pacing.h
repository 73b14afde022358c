#pragma once
// How the poller waits between passes: on the monotonic clock, so a change
// of the wall clock neither shortens nor stretches a pause.
#include <chrono>
#include <functional>

namespace qm::poller {

using Sleeper = std::function<void(std::chrono::nanoseconds)>;

// Sleeps the whole duration, resuming after a signal interrupts it.
void monotonic_sleep(std::chrono::nanoseconds duration);

}  // namespace qm::poller
