#pragma once
// Attaching to the game and going back to detached.
#include "reader/core/reader_core.h"

namespace qm::reader {

// Resets the reader, finds the game, opens it, finds "client.dll" and the
// build id, derives the live reflection once and resolves. Succeeds once the
// module is found, whether or not anything resolved (resolution is retried
// by whoever drives the reader). A failure stores its display text in
// `last_error` and leaves the reader detached with nothing opened. When no
// game runs, the process-wide access-denied flag is cleared. The caller
// holds the reader's lock.
ReadResult<void> reader_attach(ReaderCore& reader);

// Back to detached: the attachment dropped, and with it the process
// (closed), the globals, the schema, the token map, the game's scan memory
// (the live reflection overlay and the scan anchors), the kept snapshot and
// party and lobby document, the comparison state and every cache of that
// game; the memory for scans while detached starts over. Keeps
// `last_error`, the tick and event counters and what the scans learned of
// the build. Cannot fail. The caller holds the reader's lock.
void reader_reset(ReaderCore& reader);

}  // namespace qm::reader
