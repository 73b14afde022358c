#pragma once
// The roster document for the callers that do not tick: the copy the last
// tick kept, else one read from the game now.
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

class GameReader;

// One hold of the reader's lock; a document that says why it is empty while
// detached.
LiveSnapshot roster_kept_or_read(GameReader& reader);

}  // namespace qm::reader
