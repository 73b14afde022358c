#pragma once
// The two workers of a recording made with the record key: the start,
// which waits for the engine's answer and starts the recording clock, and
// the save, which stops the recorder and turns the whole recording into one
// clip. The recording file goes only once its clip is stored.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "capture/triggers/auto_capture_state.h"
#include "capture/triggers/highlight_window.h"
#include "capture/triggers/recorder_stop.h"

namespace qm::capture {

// What the save takes out of the state at the second press.
struct ManualRecordingSave {
  std::filesystem::path recording_path;
  std::string match_id;  // "manual" and the start's milliseconds
  std::optional<std::string> game_mode;
  std::optional<std::string> match_mode;
  std::optional<std::uint32_t> hero_id;
  double elapsed = 0;  // seconds on the recording clock at the press
};

// The whole recording as one window: a "manual" event at 0, from 0 to the
// press, at least 0.1 s long.
HighlightWindow manual_recording_window(double elapsed);

// Waits for the StartRecording answer. A confirmation starts the recording
// clock while the state still holds this claim (`generation`); a refusal
// resets the state (only then) and tells the interface either way.
void manual_recording_start_worker(std::shared_ptr<AutoCapture> capture, std::filesystem::path path,
                                   LaneAnswer<std::filesystem::path> answer, std::uint64_t generation);

// Waits for the recorder's stop, then saves the clip through `reach`.
// Without a stored clip the recording stays where it is and the interface
// is told where.
void manual_recording_saved_worker(const AutoCaptureReach& reach, RecorderStopJob stop, ManualRecordingSave save,
                                   const Clock& clock);

}  // namespace qm::capture
