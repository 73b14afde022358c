/*
 * Translates clips between the database row, the program's struct and the JSON the interface
 * receives. A row is read by column position, and its three JSON columns are taken as text first
 * and parsed only after all columns were read. A wrong column type therefore fails the row, while
 * unreadable JSON only empties its field. The codec names the same fields for output. When a
 * column is added, the select list, the positions and the codec's entries must change together.
 */
#include "capture/store/clip_record.h"

#include "capture/store/clip_records.h"
#include "capture/store/display_name.h"
#include "store/columns.h"
#include "util/record_table.h"

namespace qm::capture {

namespace {

// Stops the build when the display name limit changes and the read length does not. The 320 inside
// kClipColumns is plain SQL text that this check cannot see, so it has to be changed by hand along
// with the constant.
static_assert(kClipTitleReadChars == 4 * kDisplayNameMaxChars);

// NULL text and text that `parse` rejects both end as an absent field, so a reader of the record
// cannot tell them apart. `T` cannot be deduced from the arguments and is named at each call.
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
  // Each number is a place in kClipColumns, from 0 for `id` to 21 for `audio_tracks`. A column
  // inserted in the middle of that list shifts every number after it.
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
  // Any integer other than 0 counts as pinned, which agrees with the quota prune: it deletes only
  // rows where `pinned` is 0.
  r.pinned = TRY(column_integer(row, 14, "pinned")) != 0;
  // The query has already cut the title to 320 characters; cleaning comes after the cut, so the
  // result can be much shorter than what was read.
  r.title = clip_title_normalise(TRY(column_text_or_null(row, 15, "title")));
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

const record::Codec& codec_for(record::Tag<ClipRecord>) {
  using record::defaulted;
  using record::required;
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const record::RecordCodec codec(
      "ClipRecord",
      {
          required<&ClipRecord::id>("id"),
          required<&ClipRecord::match_id>("match_id"),
          required<&ClipRecord::hero_id>("hero_id"),
          required<&ClipRecord::event_type>("event_type"),
          required<&ClipRecord::timestamp>("timestamp"),
          required<&ClipRecord::file_path>("file_path"),
          required<&ClipRecord::duration_s>("duration_s"),
          required<&ClipRecord::game_mode>("game_mode"),
          required<&ClipRecord::thumbnail_path>("thumbnail_path"),
          required<&ClipRecord::events>("events"),
          required<&ClipRecord::created_at>("created_at"),
          required<&ClipRecord::file_size_bytes>("file_size_bytes"),
          required<&ClipRecord::impact_score>("impact_score"),
          defaulted<&ClipRecord::impact_breakdown>("impact_breakdown", record::Absent::omit),
          required<&ClipRecord::pinned>("pinned"),
          required<&ClipRecord::title>("title"),
          required<&ClipRecord::width>("width"),
          required<&ClipRecord::height>("height"),
          required<&ClipRecord::fps>("fps"),
          required<&ClipRecord::match_offset_s>("match_offset_s"),
          required<&ClipRecord::match_mode>("match_mode"),
          required<&ClipRecord::audio_tracks>("audio_tracks"),
      },
      {.positional = false, .absent = record::Absent::null});
  return codec;
}

}  // namespace qm::capture
