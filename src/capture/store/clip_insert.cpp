#include "capture/store/clip_insert.h"

#include <algorithm>
#include <filesystem>
#include <limits>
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
  return static_cast<std::uint64_t>(std::max<std::uint32_t>(quota_gb, 1)) << 30;
}

Result<void> clip_quota_prune(ClipStore& store, std::uint64_t quota_bytes, std::optional<std::int64_t> keep_id) {
  return store.with_connection([&](store::Connection& db) -> Result<void> {
    const auto rows = TRY(clip_prune_rows_read(db));
    const FileRemover& remove = store.remove_file();
    std::uint64_t total = 0;
    for (const ClipPruneRow& row : rows) {
      const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(row.size_bytes, 0));
      total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                        : total + size;
      if (total <= quota_bytes || row.pinned || row.id == keep_id) continue;
      TRY(db.exec("DELETE FROM clips WHERE id = ?1", {row.id}));
      clip_file_remove_if_regular(row.file_path, remove);
      if (row.thumbnail_path) clip_file_remove_if_regular(*row.thumbnail_path, remove);
      clip_track_files_delete(row.id, remove);
    }
    return Ok();
  });
}

}  // namespace qm::capture
