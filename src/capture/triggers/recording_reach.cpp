/*
 * Polls the growing file until its written video reaches the wanted second, or until one of two
 * time limits or a thread stop ends the wait.
 */
#include "capture/triggers/recording_reach.h"

#include "capture/ffmpeg/mp4_fragments.h"
#include "util/owned_threads.h"

namespace qm::capture {

std::optional<double> recording_reach_wait(const std::filesystem::path& recording, double until,
                                           const ReachBounds& bounds) {
  using Steady = std::chrono::steady_clock;
  Mp4FragmentWatch watch(recording);
  const Steady::time_point began = Steady::now();
  Steady::time_point grew = began;
  std::uint64_t size = 0;
  double reached = 0;
  while (true) {
    if (std::optional<double> written = watch.video_written_until()) {
      reached = *written;
      if (reached >= until) return std::nullopt;
    }
    const Steady::time_point now = Steady::now();
    if (watch.size_seen() != size) {
      size = watch.size_seen();
      grew = now;
    }
    // With the default bounds, a file that last grew 1 s into the wait is given up at about 4 s,
    // one that keeps growing at 6 s.
    if (now - began >= bounds.most || now - grew >= bounds.stalled) return reached;
    if (this_thread_wait_for(bounds.look_every)) return reached;
  }
}

}  // namespace qm::capture
