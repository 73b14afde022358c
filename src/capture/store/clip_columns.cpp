/*
 * Reads clips row by row and spreads each record over parallel JSON arrays, one per field.
 * `clip_columns_query` builds the SQL for the page and passes each mapped row to `Columns::add`;
 * texts go through the one `TextTable` on the way and leave only their index in the column. `take`
 * then moves columns and texts into the reply, so it comes last and once. Position i must mean the
 * same clip in every array, so each clip adds exactly one value to each column, null included.
 */
#include "capture/store/clip_columns.h"

#include <array>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "capture/store/clip_record.h"
#include "capture/store/clip_rows.h"

namespace qm::capture {
namespace {

// Each text once, named by its place. A text met before is found without
// being copied.
class TextTable {
 public:
  // Returns the text's place in `texts_`, adding it on first sight. Indexing "a", "b", "a" gives
  // 0, 1, 0 and stores two texts.
  Json index(std::string_view text) {
    if (auto found = places_.find(text); found != places_.end()) return found->second;
    // The place is the array's size before the append, so these two lines must stay in this order
    // and nothing else may append to `texts_`.
    places_.emplace(std::string(text), texts_.size());
    texts_.push_back(text);
    return texts_.size() - 1;
  }
  Json index_or_null(const std::optional<std::string>& text) { return text ? index(*text) : Json(nullptr); }
  // Empties the array but not `places_`, so no text may be indexed afterwards.
  Json take() { return std::move(texts_); }

 private:
  // `is_transparent` here and in `std::equal_to<>` lets `find` take a view without building a
  // string. This relies on the standard's promise that a string and a view of the same text hash
  // alike.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> places_;
  Json texts_ = Json::array();
};

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The values index both `columns_` and `kNames`; `kColumns` must stay last, as it is their size.
enum Column : std::size_t {
  kId, kMatchId, kHeroId, kEventType, kCreatedAt, kFileDir, kFileName, kDurationS, kGameMode, kThumbDir,
  kThumbName, kEvents, kFileSizeBytes, kImpactScore, kImpactBreakdown, kPinned, kTitle, kWidth, kHeight, kFps,
  kMatchOffsetS, kMatchMode, kAudioTracks, kColumns
};

// In the order of `Column`: a new field needs its name at the same position here, or values appear
// under the wrong key.
constexpr std::array<std::string_view, kColumns> kNames = {
    "id", "matchId", "heroId", "eventType", "createdAt", "fileDir", "fileName", "durationS", "gameMode", "thumbDir",
    "thumbName", "events", "fileSizeBytes", "impactScore", "impactBreakdown", "pinned", "title", "width", "height", "fps",
    "matchOffsetS", "matchMode", "audioTracks"};

class Columns {
 public:
  Columns() {
    // Starting as arrays, not null, makes an empty library or page give [] for each column.
    for (Json& column : columns_) column = Json::array();
  }

  void add(const ClipRecord& clip) {
    put(kId, clip.id);
    put(kMatchId, texts_.index_or_null(clip.match_id));
    put(kHeroId, or_null(clip.hero_id));
    put(kEventType, texts_.index(clip.event_type));
    put(kCreatedAt, clip.created_at);
    path(kFileDir, kFileName, clip.file_path);
    put(kDurationS, or_null(clip.duration_s));
    put(kGameMode, texts_.index_or_null(clip.game_mode));
    if (clip.thumbnail_path) {
      path(kThumbDir, kThumbName, *clip.thumbnail_path);
    } else {
      // Both halves still get an entry, or the later clips' thumbnails would slide onto the wrong
      // clips.
      put(kThumbDir, nullptr);
      put(kThumbName, nullptr);
    }
    put(kEvents, events(clip.events));
    put(kFileSizeBytes, or_null(clip.file_size_bytes));
    put(kImpactScore, or_null(clip.impact_score));
    put(kImpactBreakdown, breakdown(clip.impact_breakdown));
    put(kPinned, clip.pinned);
    put(kTitle, texts_.index_or_null(clip.title));
    put(kWidth, or_null(clip.width));
    put(kHeight, or_null(clip.height));
    put(kFps, or_null(clip.fps));
    put(kMatchOffsetS, or_null(clip.match_offset_s));
    put(kMatchMode, texts_.index_or_null(clip.match_mode));
    put(kAudioTracks, audio_tracks(clip.audio_tracks));
  }

  // Every key first, then the columns swapped in: the object's members
  // never move once they hold tens of thousands of values.
  Json take() {
    Json out = Json::object();
    out["texts"] = nullptr;
    for (std::string_view name : kNames) out[std::string(name)] = nullptr;
    out["texts"] = texts_.take();
    // The swap hands over the array without copying it and leaves null behind, so this object
    // cannot be filled again.
    for (std::size_t i = 0; i < kColumns; ++i) out[std::string(kNames[i])].swap(columns_[i]);
    return out;
  }

 private:
  void put(Column column, Json value) { columns_[column].push_back(std::move(value)); }

  // The folder keeps its last "/", so folder and name joined are the path.
  void path(Column dir, Column name, std::string_view text) {
    // "/videos/a.mp4" has its last slash at 7, so the split at 8 gives "/videos/" and "a.mp4".
    // Without a slash the folder is the empty text and the name is the whole path. Clips in one
    // folder share its text.
    const std::size_t cut = text.rfind('/');
    const std::size_t split = cut == std::string_view::npos ? 0 : cut + 1;
    put(dir, texts_.index(text.substr(0, split)));
    put(name, texts_.index(text.substr(split)));
  }

  Json events(const std::optional<std::vector<ClipEventMarker>>& markers) {
    // Null says that the record has no markers at all; an empty list stays [].
    if (!markers) return nullptr;
    Json out = Json::array();
    for (const ClipEventMarker& marker : *markers) {
      out.push_back(texts_.index(marker.type));
      out.push_back(marker.timestamp);
    }
    return out;
  }

  // Readers find the parts by position, so the order of these appends is the format.
  Json breakdown(const std::optional<ScoreBreakdown>& score) {
    if (!score) return nullptr;
    Json out = Json::array();
    out.push_back(quads(score->factors, &ScoreFactor::points));
    out.push_back(score->base);
    out.push_back(score->multiplier);
    out.push_back(texts_.index_or_null(score->multiplier_label));
    out.push_back(quads(score->modifiers, &ScoreModifier::factor));
    out.push_back(score->total);
    return out;
  }

  // Factors and modifiers alike, four values each: key, label, detail and
  // what it counts (points or a factor).
  template <typename Part, typename Value>
  Json quads(const std::vector<Part>& parts, Value Part::*counts) {
    Json out = Json::array();
    for (const Part& part : parts) {
      out.push_back(texts_.index(part.key));
      out.push_back(texts_.index(part.label));
      out.push_back(texts_.index_or_null(part.detail));
      out.push_back(part.*counts);
    }
    return out;
  }

  Json audio_tracks(const std::optional<std::vector<std::string>>& labels) {
    if (!labels) return nullptr;
    Json out = Json::array();
    for (const std::string& label : *labels) out.push_back(texts_.index(label));
    return out;
  }

  TextTable texts_;
  std::array<Json, kColumns> columns_;
};

}  // namespace

// Row by row, so that the whole library never sits in memory as records.
// Ties in time go by id, so that a page that starts after a clip starts
// exactly there whatever was saved or deleted meanwhile.
Result<Json> clip_columns_query(ClipStore& store, const ClipColumnsPage& page) {
  std::string sql = fmt::format("SELECT {} FROM clips", kClipColumns);
  store::Params params;
  if (page.after) {
    // The pair compares by time first and by id on a tie, matching the ORDER BY below. After (100,
    // 7) come (100, 5) and (99, 50), but not (100, 9).
    sql += " WHERE (created_at, id) < (?1, ?2)";
    params = {page.after->created_at, page.after->id};
  }
  sql += " ORDER BY created_at DESC, id DESC";
  // Without a limit the query runs to the last clip; a limit of 0 gives empty columns, with the
  // total still counted.
  if (page.limit) sql += fmt::format(" LIMIT {}", *page.limit);
  Columns columns;
  std::optional<std::string> failed;
  std::int64_t total = 0;
  TRY(store.with_connection([&](store::Connection& db) -> Result<void> {
    TRY(db.query_each(
        sql, params,
        [&](const store::Row& row) {
          auto clip = clip_row_map(row);
          if (!clip) {
            // Kept outside the callback, which can only answer whether to go on; the error is
            // returned once the connection has been given back.
            failed = std::move(clip.error());
            return false;
          }
          columns.add(*clip);
          return true;
        },
        store::Prepare::Fresh));
    // Counted without the page's condition or limit, and in the same `with_connection` call as the
    // rows.
    auto counted = TRY(db.query("SELECT COUNT(*) FROM clips"));
    if (!counted.empty()) total = counted[0][0].integer().value_or(0);
    return Ok();
  }));
  // Checked before `take`, so one unreadable row fails the whole query and the clips gathered so
  // far are dropped.
  if (failed) return Err(std::move(*failed));
  Json out = columns.take();
  out["total"] = total;
  return out;
}

}  // namespace qm::capture
