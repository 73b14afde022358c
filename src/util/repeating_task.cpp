#include "util/repeating_task.h"

namespace qm {

RepeatingTask RepeatingTask::every(Pause period, std::function<void()> pass, Pause first_delay) {
  return RepeatingTask(
      [period, pass = std::move(pass)]() -> std::optional<Pause> {
        pass();
        return period;
      },
      first_delay);
}

RepeatingTask RepeatingTask::paced(PacedPass pass, Pause first_delay) {
  return RepeatingTask(std::move(pass), first_delay);
}

void RepeatingTask::run(const Wait& wait) const {
  if (first_delay_ > Pause::zero() && wait(first_delay_)) return;
  for (;;) {
    std::optional<Pause> pause = pass_();
    if (!pause || wait(*pause)) return;
  }
}

void RepeatingTask::run_here() const {
  // A zero pause still asks the stop: a task told to stop ends even when it
  // never pauses.
  run([](Pause pause) { return pause > Pause::zero() ? this_thread_wait_for(pause) : this_thread_stop_requested(); });
}

Result<void> RepeatingTask::start(ThreadOwner& owner, std::string name) const {
  return owner.start(std::move(name), [task = *this] { task.run_here(); });
}

}  // namespace qm
