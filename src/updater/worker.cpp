/*
 * Runs the update check on a schedule, either as a task its owner starts or as a blocking loop on
 * the calling thread. Both build the same repeating task and differ only in who waits between
 * checks.
 */
#include "updater/worker.h"

#include "updater/check.h"
#include "util/owned_threads.h"
#include "util/repeating_task.h"

namespace qm::updater {

void UpdaterStop::request() {
  {
    // Set under the mutex, so a waiter about to sleep cannot miss the notification.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool UpdaterStop::wait_for(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so a stop requested earlier returns true at once, and
  // a spurious wake-up goes back to waiting.
  return changed_.wait_for(lock, delay, [&] { return stopped_; });
}

namespace {

RepeatingTask checks(const UpdaterSchedule& schedule, std::function<void()> check) {
  return RepeatingTask::every(schedule.period, std::move(check), schedule.first_delay)
      .runs(RepeatingTask::Runs::on_network);
}

}  // namespace

RepeatingTask updater_task(std::shared_ptr<const UpdaterHost> host, const UpdaterSchedule& schedule) {
  // The task shares ownership of the host, which therefore outlives the caller's pointer.
  return checks(schedule, [host = std::move(host)] { updater_run_once(*host, false); });
}

void updater_thread_run(const UpdaterHost& host, const UpdaterSchedule& schedule, UpdaterStop* stop) {
  // Without a stop of its own, the thread's owner's stop ends the waits.
  checks(schedule, [&host] { updater_run_once(host, false); })
      .run([stop](RepeatingTask::Pause pause) {
        return stop ? stop->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(pause))
                    : this_thread_wait_for(pause);
      });
}

}  // namespace qm::updater
