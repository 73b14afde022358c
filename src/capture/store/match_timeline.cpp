/*
 * Reads the stored events of a match and works out where in that match a clip begins. The caller
 * lists the events, passes them with the clip's markers to the estimate, and stores the offset it
 * gets, if any. The estimate touches no database; the two setters fill a column only while it is
 * null.
 */
#include "capture/store/match_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/columns.h"
#include "util/record_table.h"

namespace qm::capture {

namespace {

// An event may sit this far from where a marker puts it, the bound included.
constexpr double kMatchWindowS = 1.5;

// The indexes follow the column order of the SELECT in match_events_list; change both together.
Result<MatchEventRecord> match_event_row(const store::Row& row) {
  MatchEventRecord r;
  r.kind = TRY(store::column_text(row, 0, "kind"));
  if (auto slot = TRY(store::column_integer_or_null(row, 1, "slot"))) {
    // SQLite integers have 64 bits and `slot` has 32, so an outsized value becomes an error rather
    // than being cut to another slot.
    if (*slot < std::numeric_limits<std::int32_t>::min() || *slot > std::numeric_limits<std::int32_t>::max())
      return Errf("Integer {} out of range at index: 1, name: slot", *slot);
    r.slot = static_cast<std::int32_t>(*slot);
  }
  r.clock = TRY(store::column_real_or_null(row, 2, "clock"));
  r.offset_ms = TRY(store::column_integer(row, 3, "offset_ms"));
  return r;
}

// Markers that have an event of their kind near where `offset_s` puts them.
std::size_t markers_matched(std::span<const MatchEventRecord> events, std::span<const ClipEventMarker> markers,
                            double offset_s) {
  std::size_t score = 0;
  for (const ClipEventMarker& marker : markers) {
    for (const MatchEventRecord& event : events) {
      // With offset 50.5, a marker at 12.0 is expected at 62.5; an event of its kind at 62000 ms
      // is 0.5 s away and counts.
      if (event.kind == marker.type &&
          std::abs(static_cast<double>(event.offset_ms) / 1000.0 - (marker.timestamp + offset_s)) <= kMatchWindowS) {
        ++score;
        // A marker scores once however many events lie near it. Events are not used up, so two
        // markers may match the same one.
        break;
      }
    }
  }
  return score;
}

}  // namespace

const record::Codec& codec_for(record::Tag<MatchEventRecord>) {
  static const record::RecordCodec codec("MatchEventRecord",
                                         {
                                             record::required<&MatchEventRecord::kind>("kind"),
                                             record::required<&MatchEventRecord::slot>("slot"),
                                             record::required<&MatchEventRecord::clock>("clock"),
                                             record::required<&MatchEventRecord::offset_ms>("offset_ms"),
                                         },
                                         {.positional = false, .absent = record::Absent::null});
  return codec;
}

Result<std::vector<MatchEventRecord>> match_events_list(ClipStore& store, std::string_view match_id) {
  return store.with_connection([&](store::Connection& db) {
    return store::query_mapped(
        db, "SELECT kind, slot, clock, offset_ms FROM match_events WHERE match_id = ?1 ORDER BY offset_ms ASC",
        {match_id}, match_event_row);
  });
}

std::optional<double> clip_match_offset_estimate(std::span<const MatchEventRecord> events,
                                                 std::span<const ClipEventMarker> markers) {
  // An unknown match lists no events and so ends here without an estimate.
  if (markers.empty() || events.empty()) return std::nullopt;
  const ClipEventMarker& first = markers.front();
  std::optional<double> best_offset;
  std::size_t best_score = 0;
  for (const MatchEventRecord& candidate : events) {
    if (candidate.kind != first.type) continue;
    // Each event of the first marker's kind is tried as being that marker: an event at 95000 ms
    // and a marker at 20.0 put the clip's start at 75.0. If no event has that kind, there is no
    // estimate.
    double offset = static_cast<double>(candidate.offset_ms) / 1000.0 - first.timestamp;
    std::size_t score = markers_matched(events, markers, offset);
    // Strictly greater, so a tie keeps the earlier candidate, which is the smaller offset when
    // events come sorted from match_events_list.
    if (!best_offset || score > best_score) {
      best_offset = offset;
      best_score = score;
    }
  }
  if (!best_offset) return std::nullopt;
  // ceil(0.6 × n) in integers, so no rounding of 0.6 can move the bar.
  const std::size_t required = std::max<std::size_t>(1, (3 * markers.size() + 4) / 5);
  // Four markers need 3 matches (16 / 5), six need 4 (22 / 5), and a single one needs 1.
  if (best_score < required) return std::nullopt;
  // A clip that starts before the match's zero gives a negative offset, such as 2.0 - 5.0 = -3.0,
  // and is reported as 0. The score was taken with the unclamped value.
  return std::max(0.0, *best_offset);
}

Result<void> clip_match_offset_set(ClipStore& store, std::int64_t clip_id, double offset_s) {
  // The IS NULL test makes the first stored offset final; a repeated call changes no row and still
  // returns Ok.
  TRY(store.exec("UPDATE clips SET match_offset_s = ?2 WHERE id = ?1 AND match_offset_s IS NULL", {clip_id, offset_s}));
  return Ok();
}

Result<void> clip_match_mode_set(ClipStore& store, std::int64_t clip_id, std::string_view mode_label) {
  // Keeps the first label in the same way, so calling it again for a clip is harmless.
  TRY(store.exec("UPDATE clips SET match_mode = ?2 WHERE id = ?1 AND match_mode IS NULL", {clip_id, mode_label}));
  return Ok();
}

}  // namespace qm::capture
