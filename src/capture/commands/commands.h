#pragma once
// The clip library's commands: its lists, edits, upkeep, audio tracks,
// extraction and editor project (on the worker pool, each taking the clip
// store per statement); `clip_show_in_folder` and `clip_copy_file` (on the
// worker pool; each waits on the desktop); `monitor_names` and
// `media_base_url` (on the main thread).
#include "commands/dispatcher.h"

namespace qm::capture {

void register_capture_clip_commands(commands::CommandTable& table);

}  // namespace qm::capture
