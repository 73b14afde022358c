#pragma once
// The task "updater": a check 30 s after start-up, then one every 6 hours,
// for as long as the program runs. A check waits on the update host, so it
// runs on a network worker.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "updater/host.h"
#include "util/repeating_task.h"

namespace qm::updater {

struct UpdaterSchedule {
  std::chrono::milliseconds first_delay = std::chrono::seconds(30);
  std::chrono::milliseconds period = std::chrono::hours(6);
};

// The repeating task of the checks, started by its owner.
RepeatingTask updater_task(std::shared_ptr<const UpdaterHost> host, const UpdaterSchedule& schedule = {});

// Ends the scripted run's waits early; once stopped it stays stopped.
class UpdaterStop {
 public:
  void request();
  // Waits for `delay`; true when a stop was requested instead.
  bool wait_for(std::chrono::milliseconds delay);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

// The same checks on the calling thread, for a test: returns once `stop` is
// requested; without one, once the thread's owner is asked to stop.
void updater_thread_run(const UpdaterHost& host, const UpdaterSchedule& schedule = {}, UpdaterStop* stop = nullptr);

}  // namespace qm::updater
