#pragma once
// Work that comes back on a schedule (a watcher's pass, a beat, a sample) is
// a repeating task of the object that owns it, not a loop that sleeps. Every
// task is a timer of one scheduler thread ("repeating-tasks"): a thread a
// task would only spend asleep costs its stack and a wake-up of its own.
// The task belongs to its owner: the owner's stop (or its end) cancels it,
// and the owner's join and end wait for a pass that runs, so a pass never
// uses what its owner has let go of. A pass that throws is reported as a
// panic under the task's name, and the task ends.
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
  // Waits `pause`; true when the task must end. A test's script.
  using Wait = std::function<bool(Pause)>;

  // Where the passes run. A pass that takes microseconds (a sample, an
  // event sent) runs on the scheduler's thread; one that may wait on the
  // disk, the game or the main loop on the blocking pool; one that waits on
  // outside servers on a network worker. So no pass holds up the timers of
  // the others.
  enum class Runs { on_scheduler, on_pool, on_network };

  // A pass every `period` (from the end of one pass to the start of the
  // next), the first after `first_delay`.
  static RepeatingTask every(Pause period, std::function<void()> pass, Pause first_delay = Pause::zero());
  // A pass that says how long to pause before the next one, or that the
  // work is done; the first after `first_delay`.
  static RepeatingTask paced(PacedPass pass, Pause first_delay = Pause::zero());

  // The same task with its passes run `where` (on the scheduler unless
  // said).
  RepeatingTask runs(Runs where) const;

  // Runs the passes on the calling thread until `wait` says stop or the
  // pass ends the task: the schedule without the scheduler, for a test.
  void run(const Wait& wait) const;

  // Schedules the task as `name`, a task of `owner`. Fails when the
  // scheduler's thread cannot start, or once the owner (or the program) was
  // asked to stop.
  Result<void> start(ThreadOwner& owner, std::string name) const;

 private:
  RepeatingTask(PacedPass pass, Pause first_delay) : pass_(std::move(pass)), first_delay_(first_delay) {}

  PacedPass pass_;
  Pause first_delay_;
  Runs runs_ = Runs::on_scheduler;
};

}  // namespace qm
