#pragma once
// Whether every player's modifiers carry their field dumps, or only the
// local player's. Off at start; the interface turns it on and off for as
// long as the process runs.
#include <atomic>

namespace qm::reader {

inline std::atomic<bool> live_detail_full{false};

}  // namespace qm::reader
