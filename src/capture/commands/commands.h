#pragma once
// The clip library's desktop commands: `clip_show_in_folder` and
// `clip_copy_file` (on the worker pool; each waits on the desktop), and
// `monitor_names` and `media_base_url` (on the main thread).
#include "commands/dispatcher.h"

namespace qm::capture {

void register_capture_clip_commands(commands::CommandTable& table);

}  // namespace qm::capture
