#pragma once
// The capture settings in clips.db's `capture_settings` table, and the
// fixed readers every part of the capture feature uses to learn where files
// go and how video is captured.
//
// The two accessors work on a ClipStore under its lock. The fixed readers
// take no store: each opens a short connection for its one query, so they
// may run on any thread, before or without a capture manager, and nothing is
// cached: a setting written now is what the next call reads. They never fail
// and create nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "capture/store/clip_store.h"
#include "capture/store/video_config.h"
#include "util/result.h"

namespace qm::capture {

// The keys in use: the chosen capture folder (empty: the default one), and
// the JSON of the video, audio and editor settings.
inline constexpr std::string_view kCaptureDirKey = "capture_dir";
inline constexpr std::string_view kVideoConfigKey = "video_config";
inline constexpr std::string_view kAudioConfigKey = "audio_config";
inline constexpr std::string_view kEditorProjectKey = "editor_project";

// Inserts the key or replaces its value; SQLite's message on failure.
Result<void> capture_setting_put(ClipStore& store, std::string_view key, std::string_view value);
// The value text; nothing for a missing key, a NULL or non-text value, or
// any database error.
std::optional<std::string> capture_setting_get(ClipStore& store, std::string_view key);

// The stored `capture_dir` exactly as stored when it is not blank (Unicode
// white space only); else the user's Videos folder joined with "Quillmarsh";
// else the data folder joined with "Quillmarsh".
std::filesystem::path capture_dir_resolve();
// The folder capture_dir_resolve gives when nothing is stored: the
// program's own, which it makes.
std::filesystem::path capture_dir_default();
// <capture folder>/clips/tracks: the clips' per-track audio files.
std::filesystem::path clip_tracks_dir();
// <capture folder>/clips/thumbs: the clips' thumbnails.
std::filesystem::path clip_thumbs_dir();

// The stored `video_config`, or the defaults when nothing valid is stored.
VideoConfig video_config_load();
// The same over the capture manager's connection, under its lock.
VideoConfig video_config_read(ClipStore& store);

}  // namespace qm::capture
