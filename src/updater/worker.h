#pragma once
// The thread "updater": a check 30 s after start-up, then one every 6 hours,
// for as long as the program runs, as a repeating task. The waits are its
// owner's stop, or a test's own stop that can end them early.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "updater/host.h"

namespace qm::updater {

struct UpdaterSchedule {
  std::chrono::milliseconds first_delay = std::chrono::seconds(30);
  std::chrono::milliseconds period = std::chrono::hours(6);
};

// Ends the thread's waits early; once stopped it stays stopped.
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

// Returns once `stop` is requested; without one, once the thread's owner is
// asked to stop.
void updater_thread_run(const UpdaterHost& host, const UpdaterSchedule& schedule = {}, UpdaterStop* stop = nullptr);

}  // namespace qm::updater
