#pragma once
// One row of the table `clips` as the program holds it and as the interface
// receives it (the `clip_saved` event, the clip list commands). Its keys
// are the snake_case column names, in column order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/store/event_marker.h"
#include "capture/store/score_breakdown.h"
#include "store/db.h"
#include "util/event.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::capture {

// Fields in the order of the columns; an optional is absent where the column
// is NULL, and a JSON column also where its text does not read.
struct ClipRecord {
  std::int64_t id = 0;
  std::optional<std::string> match_id;  // decimal match id, or "manual" + start ms
  std::optional<std::int64_t> hero_id;
  std::string event_type;
  std::int64_t timestamp = 0;  // ms since 1970
  std::string file_path;
  std::optional<double> duration_s;
  std::optional<std::string> game_mode;
  std::optional<std::string> thumbnail_path;
  std::optional<std::vector<ClipEventMarker>> events;  // times inside the clip
  std::int64_t created_at = 0;                         // ms since 1970; lists sort by it
  std::optional<std::int64_t> file_size_bytes;
  std::optional<std::int64_t> impact_score;
  std::optional<ScoreBreakdown> impact_breakdown;
  bool pinned = false;  // exempt from the quota
  std::optional<std::string> title;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<double> fps;
  std::optional<double> match_offset_s;  // where the clip starts in the match recording
  std::optional<std::string> match_mode;
  std::optional<std::vector<std::string>> audio_tracks;  // one label per audio stream
  bool operator==(const ClipRecord&) const = default;
};

// The 22 columns every clip query selects, in field order. Of a title only
// its start is read (four times what a title may keep, for the characters
// the cleaning removes): a title stored by anything but a rename can be of
// any length, and every list of the library would carry it whole.
inline constexpr std::string_view kClipColumns =
    "id, match_id, hero_id, event_type, timestamp, file_path, duration_s, game_mode, thumbnail_path, events, "
    "created_at, file_size_bytes, impact_score, impact_breakdown, pinned, substr(title, 1, 320), width, height, fps, "
    "match_offset_s, match_mode, audio_tracks";
inline constexpr std::size_t kClipTitleReadChars = 320;

// Reads the columns by position. A value of the wrong storage class is an
// error (it fails the whole query); JSON that does not read only leaves its
// field absent; the title is cleaned as a rename cleans it.
Result<ClipRecord> clip_row_map(const store::Row& row);

// Absent values are written as null except `impact_breakdown`, which is
// left out: 22 keys with a breakdown, 21 without.
const record::Codec& codec_for(record::Tag<ClipRecord>);

// A clip was stored: its row as it now reads.
inline constexpr Event<ClipRecord> kClipSavedEvent{"clip_saved"};

// A stored `audio_tracks` array of strings; any failure gives no list.
std::optional<std::vector<std::string>> audio_track_labels_parse(std::string_view text);
// The compact form stored in `audio_tracks`: ["Mix","Track 1"].
std::string audio_track_labels_text(const std::vector<std::string>& labels);

}  // namespace qm::capture
