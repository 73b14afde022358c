#pragma once
// Work that comes back on a schedule (a watcher's pass, a beat, a sample) is
// a repeating task of the object that owns it, not a loop that sleeps: the
// task runs on a thread of its owner, and the pause between two passes is
// the owner's stop, so the owner's stop (or its end) ends the task at once,
// between passes. A pass that throws is reported as a panic of the task's
// thread, which then ends, as every owned thread does.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "util/owned_threads.h"
#include "util/result.h"

namespace qm {

class RepeatingTask {
 public:
  using Pause = std::chrono::nanoseconds;
  // The pause before the next pass, chosen by the pass; none ends the task.
  using PacedPass = std::function<std::optional<Pause>()>;
  // Waits `pause`; true when the task must end. The owner's stop on its own
  // thread; a test's script on the test's.
  using Wait = std::function<bool(Pause)>;

  // A pass every `period` (from the end of one pass to the start of the
  // next), the first after `first_delay`.
  static RepeatingTask every(Pause period, std::function<void()> pass, Pause first_delay = Pause::zero());
  // A pass that says how long to pause before the next one, or that the
  // work is done; the first after `first_delay`.
  static RepeatingTask paced(PacedPass pass, Pause first_delay = Pause::zero());

  // Runs the passes on the calling thread until `wait` says stop or the
  // pass ends the task.
  void run(const Wait& wait) const;
  // Runs them on the calling thread, pausing on its owner's stop (an owned
  // thread that has more to do before its passes, as an engine has).
  void run_here() const;

  // Starts the task on a thread named `name` of `owner`. Fails when the
  // thread cannot start, or once the owner was asked to stop.
  Result<void> start(ThreadOwner& owner, std::string name) const;

 private:
  RepeatingTask(PacedPass pass, Pause first_delay) : pass_(std::move(pass)), first_delay_(first_delay) {}

  PacedPass pass_;
  Pause first_delay_;
};

}  // namespace qm
