#pragma once
// The process-wide copy of the last party and lobby document the party and
// lobby scan built: what the commands answer with while no scan can run.
#include "util/json.h"

namespace qm::reader {

// A copy of the snapshot: null until a scan has stored a document.
Json party_lobby_snapshot_get();
void party_lobby_snapshot_put(Json document);
// Back to null: the reader's reset, when the game it described is gone.
void party_lobby_snapshot_clear();

}  // namespace qm::reader
