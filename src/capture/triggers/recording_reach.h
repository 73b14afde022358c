#pragma once
// Waiting for the recording to hold a moment before a clip of it is cut.
// The recorder writes one fragment at each keyframe, after the encoder's
// look-ahead: the end of a window that has just closed is on disk a second
// or so later. Cut at once, a clip would end where the file ended.
#include <chrono>
#include <filesystem>
#include <optional>

namespace qm::capture {

// Whether the recording is still being written when a window is saved.
enum class RecordingGrowth { Growing, Finished };

struct ReachBounds {
  // The longest wait in all: past it, the clip is cut from what is there.
  std::chrono::milliseconds most{6000};
  // A recording that has not grown for this long has stalled.
  std::chrono::milliseconds stalled{3000};
  std::chrono::milliseconds look_every{50};
};

// Waits until the video written whole reaches `until` seconds of the
// recording, its end of a stop-aware wait per look. The seconds it holds
// when the wait gave up (stalled, over its bound, or stopped), nothing when
// it reached the moment.
std::optional<double> recording_reach_wait(const std::filesystem::path& recording, double until,
                                           const ReachBounds& bounds = {});

}  // namespace qm::capture
