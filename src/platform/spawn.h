#pragma once
// Running a helper program to its end: an argument vector through
// posix_spawnp (see child_process.h), never a shell, so no text we pass can
// become a command.
#include <chrono>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::platform {

// Starts argv[0] (looked up on PATH) with standard input, output and error
// on /dev/null, and waits for it at most `timeout` (then kills it, so a hung
// helper cannot hold its caller). Returns its exit code; a child ended by a
// signal gives 128 plus the signal's number, as shells report it.
Result<int> spawn_and_wait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace qm::platform
