#pragma once
// Start-up work the first screen does not need waits until the main window
// has been revealed: the web view's processes and the page start in the
// meantime, and on a busy machine every process started beside them (ffmpeg
// answering -version, the desktop's scheme tools) takes its share of the
// processors they wait for. A start that reveals no window (launched hidden,
// a build that failed) runs the work after a bounded wait all the same.
#include <chrono>
#include <functional>
#include <vector>

#include "shell_interface/app_handle.h"
#include "util/locked.h"

namespace qm::app {

// The work kept until the first reveal, in the order it was added.
class FirstRevealQueue {
 public:
  // Kept until `reach`, or run at once on the calling thread once reached.
  void add(std::function<void()> work);
  // The first call runs what was kept, in order; later calls do nothing.
  void reach();
  bool reached() const;

 private:
  struct State {
    bool reached = false;
    std::vector<std::function<void()>> waiting;
  };
  Locked<State> state_;
};

// The latest a kept piece of work waits for the reveal, from the moment it
// was kept.
inline constexpr std::chrono::seconds kFirstRevealLatest{6};
// How long after the reveal kept work starts: the page paints and sends its
// first requests before.
inline constexpr std::chrono::milliseconds kAfterRevealPause{750};

// Runs `work` on the main thread after the first reveal (and its pause), or
// kFirstRevealLatest from now when no reveal comes first.
void after_first_reveal(const shell::AppHandle& app, std::function<void()> work);
// The main window was revealed for the first time: kept work starts after
// the pause. Any thread.
void first_reveal_reached(const shell::AppHandle& app);

}  // namespace qm::app
