#include "capture/store/capture_settings.h"

#include "platform/data_dir.h"
#include "store/columns.h"
#include "platform/user_dirs.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultFolderName = "Quillmarsh";

// Unicode's White_Space characters as UTF-8, for the test of a blank
// setting: a folder name of no-break spaces is as empty as one of spaces.
// The length of the white-space character `text` starts with, or 0.
std::size_t white_space_prefix(std::string_view text) {
  static constexpr std::string_view kSequences[] = {
      "\t", "\n", "\v", "\f", "\r", " ",
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
  };
  for (std::string_view sequence : kSequences) {
    if (text.starts_with(sequence)) return sequence.size();
  }
  return 0;
}

bool is_blank(std::string_view text) {
  while (std::size_t length = white_space_prefix(text)) text.remove_prefix(length);
  return text.empty();
}

// One fixed query on a short connection; nothing on any failure.
std::optional<std::string> short_read(std::string_view sql) {
  auto db = clip_db_open_short();
  if (!db) return std::nullopt;
  auto rows = db->query(sql, {}, store::Prepare::Fresh);
  return store::first_text(rows);
}

}  // namespace

Result<void> capture_setting_put(ClipStore& store, std::string_view key, std::string_view value) {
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
  if (auto stored = short_read("SELECT value FROM capture_settings WHERE key = 'capture_dir'");
      stored && !is_blank(*stored))
    return fs::path(*stored);
  if (auto videos = platform::user_videos_dir()) return *videos / kDefaultFolderName;
  return platform::app_data_dir() / kDefaultFolderName;
}

fs::path clip_tracks_dir() { return capture_dir_resolve() / "clips" / "tracks"; }

fs::path clip_thumbs_dir() { return capture_dir_resolve() / "clips" / "thumbs"; }

VideoConfig video_config_load() {
  auto stored = short_read("SELECT value FROM capture_settings WHERE key = 'video_config'");
  return video_config_from_setting(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

}  // namespace qm::capture
