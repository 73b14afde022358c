/*
 * Picks one of three roads from a brief look at the capture state and runs it. Starting and saving
 * change the state and queue their engine request in one locked step, then leave the waiting to a
 * spawned worker. Marking a highlight only arms a window in the state, so it needs no worker.
 */
#include "capture/triggers/manual_capture.h"

#include <fmt/format.h>

#include "capture/store/capture_settings.h"
#include "capture/triggers/highlight_window.h"
#include "capture/triggers/manual_recording.h"
#include "capture/triggers/recording_start.h"
#include "store/app_store.h"
#include "store/highlight_prefs.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

Unexpected worker_missing(const std::string& error) { return Errf("failed to spawn thread: {}", error); }

}  // namespace

Result<void> manual_start_road(const std::shared_ptr<AutoCapture>& capture) {
  // Read once, so file and match share the number: 1700 gives "rec_manual_1700.mp4" and
  // "manual1700".
  const std::uint64_t ms = capture->clock().unix_ms();
  fs::path path;
  std::uint64_t generation = 0;
  std::optional<LaneAnswer<fs::path>> answer;
  {
    auto lock = capture->lock();
    if (capture->state().recording) return Ok();
    const fs::path matches = capture_dir_resolve() / "matches";
    std::error_code ignored;  // the engine's refusal to write there is the answer then
    fs::create_directories(matches, ignored);
    path = matches / fmt::format("rec_manual_{}.mp4", ms);
    // Comes before the fields are filled, or it would wipe them. The generation claimed afterwards
    // lets the worker tell whether the state still belongs to this recording.
    capture->reset();
    AutoCaptureState& state = capture->state();
    state.recording = true;
    state.manual = true;
    state.match_id = fmt::format("manual{}", ms);
    state.recording_path = path;
    generation = capture->claim();
    answer = capture->lane().start_recording(path);
  }
  // Shared ownership keeps the closure copyable even if the answer can only be moved. The worker
  // moves the answer out, so the closure may run only once.
  auto taken = std::make_shared<LaneAnswer<fs::path>>(std::move(*answer));
  Result<void> started = capture->spawn([capture, path, taken, generation] {
    manual_recording_start_worker(capture, path, std::move(*taken), generation);
  });
  if (!started) {
    // With no worker, nobody waits for the engine's answer, so the claim is given up here.
    recording_claim_abandon(*capture, generation, started.error());
    return worker_missing(started.error());
  }
  return Ok();
}

Result<void> manual_save_road(AutoCapture& capture) {
  ManualRecordingSave save;
  std::optional<RecorderStopJob> stop;
  {
    auto lock = capture.lock();
    AutoCaptureState& state = capture.state();
    if (!state.recording || !state.manual) return Err("no manual recording in progress");
    // A press before the start is confirmed finds no clock reading and counts as 0 s, which the
    // save stretches to the shortest clip. This and the fields below are read before the reset
    // clears them.
    save.elapsed = capture.recording_clock_now().value_or(0.0);
    const std::optional<fs::path> path = state.recording_path;
    save.match_id = state.match_id;
    save.hero_id = state.hero_id;
    save.game_mode = state.game_mode;
    save.match_mode = state.match_mode;
    capture.reset();
    // Checked after the reset, so even this failure leaves the state free for the next press.
    if (!path) return Err("no recording path");
    save.recording_path = *path;
    stop = recorder_stop_join(capture.lane());
  }
  auto taken = std::make_shared<std::pair<RecorderStopJob, ManualRecordingSave>>(std::move(*stop), std::move(save));
  // The worker gets its own copy of the reach but only a pointer to the clock, which must outlive
  // it.
  const Clock* clock = &capture.clock();
  Result<void> started = capture.spawn([reach = capture.reach(), taken, clock] {
    manual_recording_saved_worker(reach, std::move(taken->first), std::move(taken->second), *clock);
  });
  // The stop is in the lane already; the recording file stays where it is.
  if (!started) return worker_missing(started.error());
  return Ok();
}

Result<void> manual_highlight_road(AutoCapture& capture) {
  store::AppStore* settings = capture.settings();
  if (!settings) return Err("settings unavailable");
  // Fetched before the lock is taken, so the state is not held during the settings read.
  const store::HighlightPrefs prefs = store::highlight_social_prefs_get(*settings).first;
  auto lock = capture.lock();
  AutoCaptureState& state = capture.state();
  if (!state.recording) return Err("No active recording — manual clips capture during a match.");
  const std::optional<double> t = capture.recording_clock_now();
  if (!t) return Err("recording not started yet");
  // Neither the run guard nor `smartHighlights` is asked: a press of the key marks the moment
  // regardless.
  highlight_arm(state.triggers.pending_highlight, "manual", *t, prefs.preDuration, prefs.postDuration);
  return Ok();
}

Result<void> manual_capture_action(const std::shared_ptr<AutoCapture>& capture) {
  if (!capture) return Err("auto-capture unavailable");
  bool recording = false;
  bool manual = false;
  {
    // Released before a road is called, because each road takes the lock itself.
    auto lock = capture->lock();
    recording = capture->state().recording;
    manual = capture->state().manual;
  }
  if (!recording) return manual_start_road(capture);
  if (manual) return manual_save_road(*capture);
  return manual_highlight_road(*capture);
}

}  // namespace qm::capture
