#pragma once
// Every end of an automatic or manual recording: StopRecording, then Stop,
// so the engine stops capturing altogether. The two requests join the lane
// under the state lock at the reset; the worker that got them waits for the
// answers and deals with the file.
#include <filesystem>
#include <functional>
#include <optional>

#include "capture/triggers/auto_capture_state.h"

namespace qm::capture {

struct RecorderStopJob {
  LaneAnswer<std::filesystem::path> stopped;
  LaneAnswer<void> torn_down;
};

// Under the state lock.
RecorderStopJob recorder_stop_join(const RecordingLane& lane);

// Waits for both answers. The finished file is the engine's answer, or
// `fallback` when StopRecording failed (silently); a failed Stop is a WARN.
std::filesystem::path recorder_stop(RecorderStopJob job, const std::filesystem::path& fallback);

// When a recording is active: takes its path, resets the whole state, joins
// the stop and starts `worker` on a thread of its own. A manual recording
// ends too unless `leave_manual`.
using StopWorker = std::function<void(RecorderStopJob job, std::optional<std::filesystem::path> path)>;

// Auto-capture was switched off: the file goes, and the log and the
// interface's console say so.
StopWorker recording_disabled_worker(const AutoCapture& capture);
enum class ManualRecording { End, Leave };
void recording_end_and_reset(AutoCapture& capture, const StopWorker& worker,
                             ManualRecording manual = ManualRecording::End);

// The poller's detach step: the game went away in the middle of a recorded
// match (it crashed, or was quit). The match is finished as the game's own
// end finishes it (match_finish.h), its open windows cut from what was
// recorded, and the recording is kept. The preferences are the settings'
// (their defaults without a settings store).
void auto_capture_detach(AutoCapture& capture);

// A worker thread that could not start: logged at ERROR; the poller goes on.
void auto_capture_spawn_failed(const std::string& error);

}  // namespace qm::capture
