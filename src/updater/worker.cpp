#include "updater/worker.h"

#include "updater/check.h"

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
  UpdaterStop never_stopped;
  UpdaterStop& waits = stop ? *stop : never_stopped;
  if (waits.wait_for(schedule.first_delay)) return;
  for (;;) {
    updater_run_once(host, false);
    if (waits.wait_for(schedule.period)) return;
  }
}

}  // namespace qm::updater
