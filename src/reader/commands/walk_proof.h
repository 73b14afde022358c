#pragma once
// The reader commands that act on the attachment itself: letting the game
// go, and proving on demand that the entity list can be walked.
#include "reader/core/reader_core.h"
#include "reader/live/live_tick.h"
#include "reader/memory/reader_error.h"

namespace qm::reader {

// Logs the detach when the reader was attached, then resets it. The caller
// holds the reader's lock.
void reader_detach(ReaderCore& reader);

// Walks the whole entity list and counts it, with the game state when a
// game-rules proxy exists. Success clears the reader's last error. The
// caller holds the reader's lock.
ReadResult<LiveCensus> walk_proof(ReaderCore& reader);

}  // namespace qm::reader
