#pragma once
// The end of the program on an error it cannot go on from: the panic hook
// runs first (the report of this thread), the logs are flushed, and the
// message goes to standard error.
#include <string>

#include <functional>

#include "util/owned_threads.h"
#include "util/result.h"

namespace qm::app {

[[noreturn]] void fatal(const std::string& message);

// Starts a thread of `owner` whose failure to start ends the program with
// `message`.
void spawn_or_fatal(ThreadOwner& owner, std::string name, std::function<void()> body, const std::string& message);

}  // namespace qm::app
