#include "updater/worker.h"

#include "updater/check.h"
#include "util/owned_threads.h"
#include "util/repeating_task.h"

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
  RepeatingTask::every(schedule.period, [&host] { updater_run_once(host, false); }, schedule.first_delay)
      .run([stop](RepeatingTask::Pause pause) {
        return stop ? stop->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(pause))
                    : this_thread_wait_for(pause);
      });
}

}  // namespace qm::updater
