#pragma once
// Reading clip rows, and the single-clip operations beside it. Each holds the
// store's lock from its first statement to its last row;
// `clip_delete_with_files` also while it removes the clip's files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/store/clip_record.h"
#include "capture/store/clip_store.h"
#include "store/db.h"
#include "util/result.h"

namespace qm::capture {

// The suffixes the clip list and its neighbours use after "FROM clips ".
inline constexpr std::string_view kClipsNewestFirst = "ORDER BY created_at DESC";
inline constexpr std::string_view kClipsRecentScored =
    "WHERE created_at >= ?1 AND impact_score IS NOT NULL ORDER BY impact_score DESC, created_at DESC LIMIT ?2";
inline constexpr std::string_view kClipById = "WHERE id = ?1 LIMIT 1";
inline constexpr std::string_view kClipByPath = "WHERE file_path = ?1 LIMIT 1";
inline constexpr std::string_view kClipsToRescore =
    "WHERE impact_score IS NULL AND events IS NOT NULL AND events != '[]' ORDER BY created_at DESC";
inline constexpr std::string_view kClipsMissingMetadata =
    "WHERE duration_s IS NULL OR thumbnail_path IS NULL OR file_size_bytes IS NULL "
    "OR width IS NULL OR fps IS NULL OR audio_tracks IS NULL "
    "OR (match_offset_s IS NULL AND match_id IS NOT NULL AND events IS NOT NULL) "
    "OR (match_mode IS NULL AND match_id IS NOT NULL) "
    "ORDER BY created_at DESC";

// "SELECT <the clip columns> FROM clips " + `suffix`, a fixed text of the
// caller's with numbered parameters. All rows in query order, or the first
// error (of SQLite, or of a row whose columns have the wrong types) and no
// rows at all.
Result<std::vector<ClipRecord>> clip_rows_query(ClipStore& store, std::string_view suffix,
                                                const store::Params& params = {});

// The clip whose `file_path` is exactly `path` (case matters); nothing when
// there is none or the query fails.
std::optional<ClipRecord> clip_find_by_path(ClipStore& store, std::string_view path);

// The clip's `file_path`; nothing when there is no such clip or on any error.
std::optional<std::string> clip_file_path_get(ClipStore& store, std::int64_t clip_id);

// Deletes the row, then its video, its thumbnail and its per-track audio
// files, each only when it is a regular file (removal errors ignored). A failing DELETE is returned and no file is
// touched; an id without a row succeeds and removes only its track files.
// Rows of `match_events` stay.
Result<void> clip_delete_with_files(ClipStore& store, std::int64_t clip_id);

}  // namespace qm::capture
