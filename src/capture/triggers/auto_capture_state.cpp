/*
 * Builds the auto-capture object around a started recording lane and reads its recording clock.
 */
#include "capture/triggers/auto_capture_state.h"

namespace qm::capture {

// The lane gets a copy of `engine` first; only then is the original moved into the object. A
// failed lane start returns its error.
Result<std::shared_ptr<AutoCapture>> AutoCapture::create(std::function<CaptureSender()> engine,
                                                         AutoCaptureReach reach, const Clock& clock, SpawnJob spawn) {
  std::shared_ptr<RecordingLane> lane = TRY(RecordingLane::start(engine));
  return std::shared_ptr<AutoCapture>(
      new AutoCapture(std::move(lane), std::move(engine), std::move(reach), clock, std::move(spawn)));
}

std::optional<double> AutoCapture::recording_clock_now() const {
  if (!state_.recording_started_at) return std::nullopt;
  return std::chrono::duration<double>(clock_.mono() - *state_.recording_started_at).count();
}

}  // namespace qm::capture
