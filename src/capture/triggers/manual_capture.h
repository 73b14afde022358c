#pragma once
// The record key's action, shared by the command `capture_save_clip` and
// the global hotkey. It decides by the auto-capture state and returns at
// once; the engine work runs on workers that tell the interface the outcome:
//   nothing records      → a manual recording starts;
//   a manual recording   → it stops and is saved whole as one clip;
//   a match recording    → a "manual" highlight is marked at this moment.
// Each road takes the state lock a second time and re-checks what it relies
// on. Starts and stops join the recording lane under that lock, so the
// engine serves them in the order of the presses.
#include <memory>

#include "capture/triggers/auto_capture_state.h"
#include "util/result.h"

namespace qm::capture {

// Fails with the road's own text, or "auto-capture unavailable" without an
// auto-capture state.
Result<void> manual_capture_action(const std::shared_ptr<AutoCapture>& capture);

// The roads on their own. The start does nothing when a recording began
// meanwhile; the save fails "no manual recording in progress" or "no
// recording path"; the mark fails "settings unavailable" (auto-capture
// without a settings store), "No active recording — manual clips capture
// during a match." or "recording not started yet".
Result<void> manual_start_road(const std::shared_ptr<AutoCapture>& capture);
Result<void> manual_save_road(AutoCapture& capture);
Result<void> manual_highlight_road(AutoCapture& capture);

}  // namespace qm::capture
