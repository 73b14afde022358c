#pragma once
// Storing a finished match's event timeline in clips.db: all its events or
// none, every row with the one creation time.
#include <cstdint>
#include <span>
#include <string_view>

#include "capture/store/clip_store.h"
#include "capture/store/match_timeline.h"
#include "util/result.h"

namespace qm::capture {

// One deferred transaction on the held connection, one prepared insert run
// once per event in order; the first failure rolls back and is returned as
// SQLite's text. Nothing is done for an empty list.
Result<void> match_events_persist(ClipStore& store, std::string_view match_id,
                                  std::span<const MatchEventRecord> events, std::uint64_t created_at_ms);

}  // namespace qm::capture
