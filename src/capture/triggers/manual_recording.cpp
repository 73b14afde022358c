/*
 * Does the slow halves of a manual recording, away from the key press. The start worker waits for
 * the engine and then updates the shared state, under the lock and only while its claim holds. The
 * save worker uses only what was taken out of the state beforehand, so it needs no lock and a new
 * recording may already be running. Both send a status text, and failures also go to
 * `capture_error`.
 */
#include "capture/triggers/manual_recording.h"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "capture/triggers/highlight_clip_save.h"
#include "capture/triggers/status_text.h"
#include "capture/triggers/triggers_log.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr double kShortestManualClip = 0.1;

std::string save_failure_reason(const ClipSaveOutcome& outcome) {
  // Only a failed outcome's error text is used; one that ended without a clip for another reason
  // gets the fixed wording.
  return outcome.kind == ClipSaveOutcome::Kind::Failed ? outcome.error : std::string("no clip was made");
}

}  // namespace

HighlightWindow manual_recording_window(double elapsed) {
  HighlightWindow window;
  window.events = {{"manual", 0.0}};
  window.anchor = 0;
  // NaN needs its own test, since it compares false with everything and would pass through as the
  // end. So NaN, 0 and 0.05 all give 0.1, while 12.5 stays 12.5.
  window.end = std::isnan(elapsed) || elapsed < kShortestManualClip ? kShortestManualClip : elapsed;
  window.pre = 0;
  window.score = 0;
  window.smart = true;
  return window;
}

void manual_recording_start_worker(std::shared_ptr<AutoCapture> capture, fs::path path, LaneAnswer<fs::path> answer,
                                   std::uint64_t generation) {
  // Waits without the lock, so key presses are still served while the engine starts.
  Result<fs::path> started = lane_wait(answer);
  bool current = false;
  {
    auto lock = capture->lock();
    // A differing generation means the state was given up or claimed anew meanwhile; this late
    // answer must then neither start the clock nor reset a recording that isn't its own.
    current = capture->generation() == generation;
    if (current && started) {
      // Time runs from the confirmation, not from the press: confirmed at 5.0 and saved at 17.5
      // makes 12.5 s.
      capture->state().recording_started_at = capture->clock().mono();
      capture->state().health_check_sent = false;
    } else if (current) {
      capture->reset();
    }
  }
  if (started) {
    // A press that came before this answer has already taken the stop
    // road; telling the user to press again would be wrong then.
    if (!current) {
      log::info(kTriggersTarget, "manual recording started → {} after it was already stopped", path.string());
      return;
    }
    log::info(kTriggersTarget, "manual recording started → {}", path.string());
    status_text_send(capture->reach().status, log::Level::Info,
                     "Manual recording started — press the record key again to save.", capture->clock());
    return;
  }
  log::warn(kTriggersTarget, "manual recording start failed: {}", started.error());
  status_text_send(capture->reach().status, log::Level::Warn,
                   fmt::format("Manual recording failed to start: {}", started.error()), capture->clock());
  capture->reach().capture_error(fmt::format("Recording failed to start: {}", started.error()));
}

void manual_recording_saved_worker(const AutoCaptureReach& reach, RecorderStopJob stop, ManualRecordingSave save,
                                   const Clock& clock) {
  // The path returned by the stop, not the one passed in, is what gets cut, removed and named in
  // the messages.
  const fs::path final_path = recorder_stop(std::move(stop), save.recording_path);
  const ClipSaveOutcome outcome = highlight_clip_save(reach.saving, final_path, manual_recording_window(save.elapsed),
                                                      save.match_id, save.hero_id, save.game_mode, save.match_mode,
                                                      clock);
  if (outcome.kind == ClipSaveOutcome::Kind::Stored) {
    std::error_code ignored;
    // Safe to drop only now that the clip is stored; a failed removal is ignored because the save
    // itself succeeded.
    fs::remove(final_path, ignored);
    status_text_send(reach.status, log::Level::Info, "Manual recording saved.", clock);
    return;
  }
  const std::string reason = save_failure_reason(outcome);
  log::warn(kTriggersTarget, "manual recording save failed: {}; kept at {}", reason, final_path.string());
  const std::string text = fmt::format("Manual recording could not be saved as a clip: {}; the recording was kept at {}",
                                       reason, final_path.string());
  reach.capture_error(text);
  status_text_send(reach.status, log::Level::Warn, text, clock);
}

}  // namespace qm::capture
