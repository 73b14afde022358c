#include "capture/store/clip_record.h"

#include <cmath>

#include "capture/store/clip_records.h"
#include "store/columns.h"

namespace qm::capture {

namespace {

template <typename T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json float_or_null(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// Markers and breakdowns keep the shape their own writers give them; the
// record carries the same objects.
template <typename T>
Json written_json(const T& value) {
  auto parsed = json_parse(record::text(value));
  return parsed ? std::move(*parsed) : Json(nullptr);
}

template <typename T, typename Parse>
std::optional<T> parsed_or_absent(const std::optional<std::string>& text, Parse parse) {
  if (!text) return std::nullopt;
  return parse(*text);
}

}  // namespace

std::optional<std::vector<std::string>> audio_track_labels_parse(std::string_view text) {
  auto labels = record::read<std::vector<std::string>>(record::JsonText{text}, kClipRecordLimits);
  if (!labels) return std::nullopt;
  return std::move(*labels);
}

std::string audio_track_labels_text(const std::vector<std::string>& labels) { return record::text(labels); }

Result<ClipRecord> clip_row_map(const store::Row& row) {
  using namespace store;
  ClipRecord r;
  r.id = TRY(column_integer(row, 0, "id"));
  r.match_id = TRY(column_text_or_null(row, 1, "match_id"));
  r.hero_id = TRY(column_integer_or_null(row, 2, "hero_id"));
  r.event_type = TRY(column_text(row, 3, "event_type"));
  r.timestamp = TRY(column_integer(row, 4, "timestamp"));
  r.file_path = TRY(column_text(row, 5, "file_path"));
  r.duration_s = TRY(column_real_or_null(row, 6, "duration_s"));
  r.game_mode = TRY(column_text_or_null(row, 7, "game_mode"));
  r.thumbnail_path = TRY(column_text_or_null(row, 8, "thumbnail_path"));
  auto events = TRY(column_text_or_null(row, 9, "events"));
  r.created_at = TRY(column_integer(row, 10, "created_at"));
  r.file_size_bytes = TRY(column_integer_or_null(row, 11, "file_size_bytes"));
  r.impact_score = TRY(column_integer_or_null(row, 12, "impact_score"));
  auto breakdown = TRY(column_text_or_null(row, 13, "impact_breakdown"));
  r.pinned = TRY(column_integer(row, 14, "pinned")) != 0;
  r.title = TRY(column_text_or_null(row, 15, "title"));
  r.width = TRY(column_integer_or_null(row, 16, "width"));
  r.height = TRY(column_integer_or_null(row, 17, "height"));
  r.fps = TRY(column_real_or_null(row, 18, "fps"));
  r.match_offset_s = TRY(column_real_or_null(row, 19, "match_offset_s"));
  r.match_mode = TRY(column_text_or_null(row, 20, "match_mode"));
  auto tracks = TRY(column_text_or_null(row, 21, "audio_tracks"));

  r.events = parsed_or_absent<std::vector<ClipEventMarker>>(events, clip_event_markers_parse);
  r.impact_breakdown = parsed_or_absent<ScoreBreakdown>(breakdown, score_breakdown_parse);
  r.audio_tracks = parsed_or_absent<std::vector<std::string>>(tracks, audio_track_labels_parse);
  return r;
}

Json clip_record_to_json(const ClipRecord& r) {
  Json out = Json::object();
  out["id"] = r.id;
  out["match_id"] = json_or_null(r.match_id);
  out["hero_id"] = json_or_null(r.hero_id);
  out["event_type"] = r.event_type;
  out["timestamp"] = r.timestamp;
  out["file_path"] = r.file_path;
  out["duration_s"] = float_or_null(r.duration_s);
  out["game_mode"] = json_or_null(r.game_mode);
  out["thumbnail_path"] = json_or_null(r.thumbnail_path);
  out["events"] = r.events ? written_json(*r.events) : Json(nullptr);
  out["created_at"] = r.created_at;
  out["file_size_bytes"] = json_or_null(r.file_size_bytes);
  out["impact_score"] = json_or_null(r.impact_score);
  if (r.impact_breakdown) out["impact_breakdown"] = written_json(*r.impact_breakdown);
  out["pinned"] = r.pinned;
  out["title"] = json_or_null(r.title);
  out["width"] = json_or_null(r.width);
  out["height"] = json_or_null(r.height);
  out["fps"] = float_or_null(r.fps);
  out["match_offset_s"] = float_or_null(r.match_offset_s);
  out["match_mode"] = json_or_null(r.match_mode);
  out["audio_tracks"] = r.audio_tracks ? Json(*r.audio_tracks) : Json(nullptr);
  return out;
}

}  // namespace qm::capture
