#pragma once
// The main-thread watchdog: the vitals thread pings the event loop and
// reports a main thread that stays silent, once per freeze, with a forced
// flight-recorder dump.
#include <cstdint>

#include "diag/diag_host.h"

namespace qm::diag {

inline constexpr std::uint64_t kMainThreadLateMs = 15'000;

// One step, run by the vitals thread once per sampling pass.
void main_thread_watch_step(const DiagHost& host);
// The ping's answer, run on the main thread.
void main_thread_pong();

}  // namespace qm::diag
