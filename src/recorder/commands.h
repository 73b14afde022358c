#pragma once
#include "commands/dispatcher.h"

namespace qm::recorder {

// start_recording, stop_recording and recording_status over the managed
// FieldLogRecorder.
void register_recorder_commands(commands::CommandTable& table);

}  // namespace qm::recorder
