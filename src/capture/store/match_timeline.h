#pragma once
// The stored timeline of a recorded match (the table `match_events`), where
// a clip starts on it, and the guarded setters that write a clip's place on
// the timeline and its match mode.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/store/clip_store.h"
#include "capture/store/event_marker.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::capture {

// One live event of the local player, on the recording clock.
struct MatchEventRecord {
  std::string kind;  // "kill", "death", "assist", "ult" or "parry"
  std::optional<std::int32_t> slot;
  std::optional<double> clock;  // game seconds
  std::int64_t offset_ms = 0;   // milliseconds into the match recording
  bool operator==(const MatchEventRecord&) const = default;
};
// Keys as the fields, absent values as null.
const record::Codec& codec_for(record::Tag<MatchEventRecord>);

// The match's events by `offset_ms`, earliest first. A row whose columns
// break their types (a slot beyond 32 bits, a clock of text, an offset that
// is not an integer) fails the whole listing.
Result<std::vector<MatchEventRecord>> match_events_list(ClipStore& store, std::string_view match_id);

// Where the clip starts in the match recording, in seconds (never negative),
// found by lining its markers up with the timeline: every event of the
// first marker's kind is a candidate start; a candidate scores one point per
// marker that has an event of its kind within 1.5 s of where the candidate
// puts it; the best score (the earliest candidate among equals) must reach
// max(1, ceil(0.6 × markers)). Nothing when it does not.
std::optional<double> clip_match_offset_estimate(std::span<const MatchEventRecord> events,
                                                 std::span<const ClipEventMarker> markers);

// Write only where the column is still NULL: a stored value is never
// replaced, and a missing row changes nothing. SQLite's message on failure.
Result<void> clip_match_offset_set(ClipStore& store, std::int64_t clip_id, double offset_s);
Result<void> clip_match_mode_set(ClipStore& store, std::int64_t clip_id, std::string_view mode_label);

}  // namespace qm::capture
