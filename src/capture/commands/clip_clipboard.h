#pragma once
// Copying a clip's video file to the clipboard as a file, for pasting into
// a file manager or a chat program. The clip file itself is neither copied
// nor locked.
#include <chrono>
#include <cstdint>

#include "capture/store/clip_store.h"
#include "shell_interface/app_handle.h"
#include "util/result.h"

namespace qm::capture {

// How long a worker waits for the main loop to take the clipboard.
inline constexpr std::chrono::seconds kClipboardMainLoopWait{5};

// Rejects with "clip not found", "Clip file is missing on disk.",
// "clipboard open failed: main loop did not answer" or "clipboard copy
// failed: {reason}". Call it off the main thread: it waits for the main
// loop, which owns the clipboard.
Result<void> clip_copy_file(const shell::AppHandle& app, ClipStore& clips, std::int64_t clip_id);

}  // namespace qm::capture
