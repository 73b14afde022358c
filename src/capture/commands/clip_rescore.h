#pragma once
// Upkeep of the clip library: scores for clips saved with events but
// without a score, and the metadata backfill of the clip store.
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/scoring/clip_facts.h"
#include "capture/store/clip_store.h"
#include "capture/store/event_marker.h"
#include "commands/dispatcher.h"
#include "util/result.h"

namespace qm::capture {

// The facts a stored clip still tells: its events by kind (types compared
// byte for byte), one neutral rejuv secure per "rejuv" event (which also
// marks a mid-boss fight), and the times of its kills, assists and parries.
// Everything the live window measured is zero.
ClipFacts clip_facts_from_markers(const std::vector<ClipEventMarker>& markers, std::optional<std::int64_t> hero_id);

// Scores every unscored clip with events, newest first, and returns how
// many received a score. A clip another writer scored meanwhile keeps that
// score and is not counted; a failed update is passed over. Only the
// selection can fail. The store is taken per statement.
Result<std::uint64_t> clip_rescore(ClipStore& clips);

void register_clip_upkeep_commands(commands::CommandTable& table);

}  // namespace qm::capture
