/*
 * Reads clips through one shared SELECT and deletes a clip together with its files. Callers supply
 * only what follows the table name, and each row goes through the same mapping, so the lists agree
 * on their columns. The lookups of a single clip fold an error and a missing row into the same
 * empty result, while the list query and the delete report failures.
 */
#include "capture/store/clip_rows.h"

#include <fmt/format.h>

#include "capture/store/clip_files.h"
#include "store/columns.h"

namespace qm::capture {

Result<std::vector<ClipRecord>> clip_rows_query(ClipStore& store, std::string_view suffix,
                                                const store::Params& params) {
  // `suffix` becomes part of the statement itself, so values belong in `params` and not in this
  // text.
  const std::string sql = fmt::format("SELECT {} FROM clips {}", kClipColumns, suffix);
  return store.with_connection([&](store::Connection& db) {
    return store::query_mapped(db, sql, params, clip_row_map, store::Prepare::Fresh);
  });
}

std::optional<ClipRecord> clip_find_by_path(ClipStore& store, std::string_view path) {
  // The table does not make `file_path` unique; when several rows share a path, which one is
  // returned is left to SQLite.
  auto rows = clip_rows_query(store, kClipByPath, {path});
  if (!rows || rows->empty()) return std::nullopt;
  return std::move(rows->front());
}

std::optional<std::string> clip_file_path_get(ClipStore& store, std::int64_t clip_id) {
  auto rows = store.query("SELECT file_path FROM clips WHERE id = ?1", {clip_id});
  return store::first_text(rows);
}

Result<void> clip_delete_with_files(ClipStore& store, std::int64_t clip_id) {
  return store.with_connection([&](store::Connection& db) -> Result<void> {
    struct Paths {
      std::string video;
      std::optional<std::string> thumbnail;
    };
    // Paths that cannot be read leave nothing to remove; that is no error.
    std::optional<Paths> paths;
    // The paths must be read before the DELETE, because the row is their only source.
    if (auto rows = db.query("SELECT file_path, thumbnail_path FROM clips WHERE id = ?1", {clip_id});
        rows && !rows->empty()) {
      auto video = store::column_text((*rows)[0], 0, "file_path");
      auto thumbnail = store::column_text_or_null((*rows)[0], 1, "thumbnail_path");
      if (video && thumbnail) paths = Paths{std::move(*video), std::move(*thumbnail)};
    }

    TRY(db.exec("DELETE FROM clips WHERE id = ?1", {clip_id}));

    const FileRemover& remove = store.remove_file();
    if (paths) {
      clip_file_remove_if_regular(paths->video, remove);
      if (paths->thumbnail) clip_file_remove_if_regular(*paths->thumbnail, remove);
    }
    // Track files are found by the id in their names, so this step works even when no paths were
    // read.
    clip_track_files_delete(clip_id, remove);
    return Ok();
  });
}

}  // namespace qm::capture
