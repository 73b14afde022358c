/*
 * Runs a program under a time limit and folds its outcome into one integer; failing to start, to
 * be waited for or to finish in time is an error.
 */
#include "platform/spawn.h"

#include "platform/child_process.h"

namespace qm::platform {

Result<int> spawn_and_wait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  if (argv.empty()) return Err("no program to start");
  auto child = ChildProcess::spawn({argv, Stdio::Null, Stdio::Null, Stdio::Null});
  if (!child) return Errf("cannot start {}: {}", argv.front(), child.error());
  auto ended = child->wait_for(timeout);
  if (!ended) return Errf("waiting for {}: {}", argv.front(), ended.error());
  // No status means the time ran out.
  if (!*ended) {
    child->kill();
    (void)child->wait();
    return Errf("{} did not finish within {} ms", argv.front(), timeout.count());
  }
  const ExitStatus& status = **ended;
  // A child ended by signal 9 gives 128 + 9 = 137.
  return status.signaled ? 128 + status.code : status.code;
}

}  // namespace qm::platform
