#pragma once
// The threads and repeating tasks the start-up and the setup step start for
// work that has no manager of its own to hold them: the diagnostics' pruner,
// the two engines (the session poller's thread and the vitals sampler's
// task), and the setup's own (the ffmpeg warm-up, the leftovers sweep, the
// install registration, a second launch's hand-over, the web-view guard; the
// tasks of the in-game-history watcher, the updater and the heartbeat). A
// feature with a manager starts its threads and tasks on the manager's own
// owner. Each owner stops with the exit.
#include <memory>

#include "shell_interface/app_handle.h"
#include "util/owned_threads.h"

namespace qm::app {

struct AppThreads {
  ThreadOwner diag{"diagnostics"};
  ThreadOwner engines{"engines"};
  ThreadOwner setup{"setup"};
};

// The application's, placed in its managed state on first use (the start-up
// places the one it started the pruner on).
AppThreads& app_threads(const shell::AppHandle& app);

}  // namespace qm::app
