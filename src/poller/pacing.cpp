#include "poller/pacing.h"

#include "util/owned_threads.h"

namespace qm::poller {

void monotonic_sleep(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  // An owned thread's pause ends early at its owner's stop; the loops that
  // pause here leave once they see it.
  (void)this_thread_wait_for(duration);
}

}  // namespace qm::poller
