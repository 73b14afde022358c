/*
 * Ends the process with status 1 once the error has been reported. A thread that fails to start
 * takes the same road, its message joined to the cause as "message: cause".
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "diag/diag_init.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::app {

void fatal(const std::string& message) {
  const std::string& name = current_thread_name();
  panic_dispatch({name.empty() ? "main" : name, message});
  diag::log_guard_flush();
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

void spawn_or_fatal(ThreadOwner& owner, std::string name, std::function<void()> body, const std::string& message) {
  if (auto started = owner.start(std::move(name), std::move(body)); !started)
    fatal(fmt::format("{}: {}", message, started.error()));
}

}  // namespace qm::app
