#include "updater/worker.h"

#include "updater/check.h"
#include "util/owned_threads.h"

namespace qm::updater {

void UpdaterStop::request() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool UpdaterStop::wait_for(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, delay, [&] { return stopped_; });
}

void updater_thread_run(const UpdaterHost& host, const UpdaterSchedule& schedule, UpdaterStop* stop) {
  // Without a stop of its own, the thread's owner's stop ends the waits.
  auto stopped_during = [stop](std::chrono::milliseconds delay) {
    return stop ? stop->wait_for(delay) : this_thread_wait_for(delay);
  };
  if (stopped_during(schedule.first_delay)) return;
  for (;;) {
    updater_run_once(host, false);
    if (stopped_during(schedule.period)) return;
  }
}

}  // namespace qm::updater
