#pragma once
// The stored audio settings for the capture engine, at the moment it builds
// an audio graph (a capture run, a microphone test).
#include "capture/audio/audio_config.h"

namespace qm::capture {

// Reads `audio_config` from clips.db over a short connection of its own
// (tuned, with the create-if-missing schema; never the capture manager's
// connection). Never fails: a missing clips folder (which is not created), a
// file that cannot be read, no row, a value that is not text or does not
// read all give the default document. Nothing is logged.
AudioConfig audio_config_load();

}  // namespace qm::capture
