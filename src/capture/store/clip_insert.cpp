/*
 * Adds clip rows, and deletes older ones once the library outgrows its quota. An insert turns the
 * nested fields of a record into JSON text and binds them with the plain columns in one statement.
 * A prune lets SQLite choose and delete the rows, then removes the files those rows named.
 */
#include "capture/store/clip_insert.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "capture/store/clip_files.h"
#include "capture/store/clip_metadata.h"
#include "util/record_codec.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClipInsert =
    "INSERT INTO clips (event_type, match_id, hero_id, timestamp, file_path, duration_s, game_mode, thumbnail_path, "
    "events, created_at, file_size_bytes, impact_score, impact_breakdown, match_offset_s, match_mode) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

// An empty list is stored as NULL, like an absent one, so queries that test `events IS NOT NULL`
// pass such a clip by.
std::optional<std::string> markers_text(const std::optional<std::vector<ClipEventMarker>>& markers) {
  if (!markers || markers->empty()) return std::nullopt;
  return record::text(*markers);
}

std::optional<std::string> breakdown_text(const std::optional<ScoreBreakdown>& breakdown) {
  if (!breakdown) return std::nullopt;
  std::string out;
  score_breakdown_to_json(*breakdown, out);
  return out;
}

}  // namespace

Result<std::int64_t> clip_row_insert(ClipStore& store, const ClipRecord& r) {
  // Values are bound by position, so this order must match the column list of kClipInsert: the
  // ninth is `events`, the thirteenth `impact_breakdown`.
  const store::Params params = {
      r.event_type,       r.match_id,       r.hero_id,        r.timestamp,
      r.file_path,        r.duration_s,     r.game_mode,      r.thumbnail_path,
      markers_text(r.events), r.created_at, r.file_size_bytes, r.impact_score,
      breakdown_text(r.impact_breakdown), r.match_offset_s, r.match_mode,
  };
  return store.with_connection([&](store::Connection& db) -> Result<std::int64_t> {
    TRY(db.exec(kClipInsert, params));
    return db.last_insert_rowid();
  });
}

std::uint64_t clip_quota_bytes(std::uint32_t quota_gb) {
  // The value is widened before the shift, which would overflow 32 bits from 4 GiB on: 5 gives
  // 5368709120, and the largest `quota_gb` still fits.
  return static_cast<std::uint64_t>(std::max<std::uint32_t>(quota_gb, 1)) << 30;
}

// With a quota of 8 and sizes 4, 3 and 5, newest first, the totals are 4, 7 and 12, so only the
// third clip goes. A clip whose total equals the quota stays.
Result<void> clip_quota_prune(ClipStore& store, std::uint64_t quota_bytes, std::optional<std::int64_t> keep_id) {
  // One statement finds and deletes the clips past the quota: the running
  // total walks the clips newest first (within one millisecond the later
  // insert first), a negative or missing size counting 0.
  static constexpr std::string_view kPrune =
      "DELETE FROM clips WHERE id IN ("
      "SELECT id FROM (SELECT id, COALESCE(pinned, 0) AS pinned, "
      "total(max(COALESCE(file_size_bytes, 0), 0)) OVER (ORDER BY created_at DESC, id DESC ROWS UNBOUNDED PRECEDING) "
      "AS running FROM clips) "
      "WHERE running > ?1 AND pinned = 0 AND id IS NOT ?2) "
      "RETURNING id, file_path, thumbnail_path";
  return store.with_connection([&](store::Connection& db) -> Result<void> {
    // `IS NOT` treats NULL as a value: without a `keep_id` the test holds for every row, where
    // `!=` would give NULL and delete nothing.
    const auto rows = TRY(db.query(kPrune, {quota_bytes, keep_id}));
    const FileRemover& remove = store.remove_file();
    for (const store::Row& row : rows) {
      if (const std::string* video = row[1].text()) clip_file_remove_if_regular(*video, remove);
      if (const std::string* thumbnail = row[2].text()) clip_file_remove_if_regular(*thumbnail, remove);
      if (auto id = row[0].integer()) clip_track_files_delete(*id, remove);
    }
    return Ok();
  });
}

}  // namespace qm::capture
