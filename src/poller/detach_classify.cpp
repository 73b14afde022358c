#include "poller/detach_classify.h"

#include <string>

#include "platform/proc_info.h"
#include "poller/poller_context.h"
#include "poller/poller_log.h"
#include "util/owned_threads.h"
#include "util/worker_pool.h"

namespace qm::poller {

bool process_listed(std::uint32_t pid) { return platform::process_info(pid).has_value(); }

void detach_classify(std::uint32_t pid, const std::string& error, const ClassifyProbe& probe) {
  const MonoTime deadline = probe.clock->mono() + kClassifyGrace;
  // The deadline is tested before each probe: the first probe runs at once
  // and none starts after the grace period.
  while (probe.clock->mono() < deadline) {
    if (!probe.listed(pid)) {
      log::emit(log::Level::Info, kPollerTarget, "game process gone after the failed read (routine exit)",
                {log::F("pid", pid)});
      return;
    }
    probe.sleep(kClassifyProbe);
    if (this_thread_stop_requested()) return;
  }
  log::emit(log::Level::Info, kPollerTarget,
            fmt::format("game process still listed after the failed read; on Linux a process that is exiting, "
                        "or has exited and not yet been reaped by its parent, stays listed, not a live game: {}",
                        error),
            {log::F("pid", pid), log::F("grace_s", kClassifyGrace.count())});
}

void detach_classify_start(std::uint32_t pid, std::string error) {
  // Its pauses are stop-aware, so a pool worker lends itself for the grace.
  pool_post([pid, error = std::move(error)] { detach_classify(pid, error); });
}

}  // namespace qm::poller
