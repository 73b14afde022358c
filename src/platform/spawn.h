#pragma once
// Starting helper programs: always an argument vector through posix_spawn,
// never a shell, so no text we pass can become a command.
#include <chrono>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::platform {

// Starts argv[0] (looked up on PATH) and waits for it at most `timeout` (then kills it).
// Returns its exit status.
Result<int> spawn_and_wait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace qm::platform
