/*
 * Reads and writes the capture settings and derives the capture folders and video settings from
 * them. The accessors use the caller's store, while `short_read` opens a connection of its own for
 * each call. Folder lookups all go through `capture_dir_resolve`, so a changed setting moves the
 * tracks and thumbnails folders with it.
 */
#include "capture/store/capture_settings.h"

#include "platform/data_dir.h"
#include "store/columns.h"
#include "platform/user_dirs.h"
#include "util/text.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultFolderName = "Quillmarsh";

// One fixed query on a short connection; nothing on any failure.
std::optional<std::string> short_read(std::string_view sql) {
  auto db = clip_db_open_short();
  if (!db) return std::nullopt;
  auto rows = db->query(sql, {}, store::Prepare::Fresh);
  return store::first_text(rows);
}

}  // namespace

Result<void> capture_setting_put(ClipStore& store, std::string_view key, std::string_view value) {
  // One statement covers both a new and an existing key, so no lookup is needed beforehand and a
  // key keeps a single row.
  TRY(store.exec("INSERT INTO capture_settings (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 {key, value}));
  return Ok();
}

std::optional<std::string> capture_setting_get(ClipStore& store, std::string_view key) {
  auto rows = store.query("SELECT value FROM capture_settings WHERE key = ?1", {key});
  return store::first_text(rows);
}

fs::path capture_dir_resolve() {
  // Trimming serves only the blank test: a stored "   " falls through to the default, while a path
  // with spaces at its ends is used with them.
  if (auto stored = short_read("SELECT value FROM capture_settings WHERE key = 'capture_dir'");
      stored && !trim_unicode_white_space(*stored).empty())
    return fs::path(*stored);
  return capture_dir_default();
}

fs::path capture_dir_default() {
  if (auto videos = platform::user_videos_dir()) return *videos / kDefaultFolderName;
  return platform::app_data_dir() / kDefaultFolderName;
}

fs::path clip_tracks_dir() { return capture_dir_resolve() / "clips" / "tracks"; }

fs::path clip_thumbs_dir() { return capture_dir_resolve() / "clips" / "thumbs"; }

VideoConfig video_config_load() {
  auto stored = short_read("SELECT value FROM capture_settings WHERE key = 'video_config'");
  // The view points into `stored`, which lives until the parse has returned.
  return video_config_from_setting(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

VideoConfig video_config_read(ClipStore& store) {
  auto stored = capture_setting_get(store, kVideoConfigKey);
  return video_config_from_setting(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

}  // namespace qm::capture
