#pragma once
// The audio settings page's two listings as commands. Both run on the
// worker pool (each may wait up to a few seconds on the sound server) and
// never reject.
#include "commands/dispatcher.h"

namespace qm::capture {

// `capture_audio_inputs` and `capture_audio_processes`.
void register_capture_audio_commands(commands::CommandTable& table);

}  // namespace qm::capture
