/*
 * Ends a recording in two halves: under the state lock the state is reset and the stop requests
 * are queued, then a worker thread waits for the answers and deals with the file.
 * recording_end_and_reset ties the halves together and hands the job and the path to the
 * StopWorker it was given. A detach goes through match_capture_finish instead.
 */
#include "capture/triggers/recorder_stop.h"

#include "capture/triggers/match_finish.h"
#include "capture/triggers/triggers_log.h"
#include "store/app_store.h"
#include "store/highlight_prefs.h"

namespace qm::capture {
namespace {

void file_remove_quietly(const std::filesystem::path& path) {
  // The error_code overload keeps a failed removal from throwing on the worker thread.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

RecorderStopJob recorder_stop_join(const RecordingLane& lane) {
  RecorderStopJob job{lane.stop_recording(), {}};
  job.torn_down = lane.stop_capture();
  return job;
}

std::filesystem::path recorder_stop(RecorderStopJob job, const std::filesystem::path& fallback) {
  Result<std::filesystem::path> stopped = lane_wait(job.stopped);
  // Waited for even when the first answer was a failure, so the file is not touched before the
  // lane has dealt with both requests.
  if (Result<void> torn_down = lane_wait(job.torn_down); !torn_down)
    log::warn(kTriggersTarget, "auto-capture: engine teardown failed: {}", torn_down.error());
  return stopped ? *stopped : fallback;
}

StopWorker recording_disabled_worker(const AutoCapture& capture) {
  // The status sender is copied, but the clock is held by address and must outlive the worker.
  return [status = capture.reach().status, clock = &capture.clock()](RecorderStopJob job,
                                                                      std::optional<std::filesystem::path> path) {
    file_remove_quietly(recorder_stop(std::move(job), path.value_or(std::filesystem::path())));
    status_text_send(status, log::Level::Info, "Game recording disabled — capture stopped.", *clock);
    log::info(kTriggersTarget, "auto-capture: recording disabled; recorder stopped");
  };
}

void auto_capture_spawn_failed(const std::string& error) {
  log::error(kTriggersTarget, "auto-capture: failed to spawn thread: {}", error);
}

void recording_end_and_reset(AutoCapture& capture, const StopWorker& worker, ManualRecording manual) {
  std::optional<RecorderStopJob> job;
  std::optional<std::filesystem::path> path;
  {
    auto lock = capture.lock();
    if (!capture.state().recording) return;
    if (capture.state().manual && manual == ManualRecording::Leave) return;
    // Copied before the reset, which clears the state's own path. The stop joins before the lock
    // is released, so no later start can get into the lane ahead of it.
    path = capture.state().recording_path;
    capture.reset();
    job = recorder_stop_join(capture.lane());
  }
  // std::function wants a copyable body: the job travels in a share.
  auto taken = std::make_shared<RecorderStopJob>(std::move(*job));
  Result<void> started = capture.spawn([worker, taken, path] { worker(std::move(*taken), path); });
  // The stop requests are in the lane already; only the file stays behind.
  if (!started) auto_capture_spawn_failed(started.error());
}

void auto_capture_detach(AutoCapture& capture) {
  store::AppStore* settings = capture.settings();
  const store::HighlightPrefs prefs =
      settings ? store::highlight_social_prefs_get(*settings).first : store::HighlightPrefs{};
  match_capture_finish(capture, prefs, MatchEnd::GameLost);
}

}  // namespace qm::capture
