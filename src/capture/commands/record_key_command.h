#pragma once
// `capture_save_clip`: the record key as a command. It runs the manual
// capture action on the worker pool and answers null once the action has
// decided; the recording's start or save is reported later through the
// interface's `log` and `capture_error` events. Declared beside it: the
// events of the clip triggers, which the record key drives (`clip_saved`,
// `capture_error`; the export reports its failures as `capture_error` too).
#include "commands/dispatcher.h"

namespace qm::capture {

void register_record_key_command(commands::CommandTable& table);

}  // namespace qm::capture
