#include "poller/pacing.h"

#include <cerrno>
#include <ctime>

namespace qm::poller {

void monotonic_sleep(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  auto total = std::chrono::nanoseconds(until.tv_nsec) + duration;
  until.tv_sec += static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
  until.tv_nsec = static_cast<long>((total % std::chrono::seconds(1)).count());
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace qm::poller
