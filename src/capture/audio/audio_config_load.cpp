/*
 * Queries one settings row on a connection opened for each call and hands its text, if any, to
 * audio_config_from_setting.
 */
#include "capture/audio/audio_config_load.h"

#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"
#include "store/columns.h"

namespace qm::capture {

AudioConfig audio_config_load() {
  auto db = clip_db_open_short();
  if (!db) return AudioConfig{};
  auto rows = db->query("SELECT value FROM capture_settings WHERE key = ?1", {kAudioConfigKey}, store::Prepare::Fresh);
  auto stored = store::first_text(rows);
  // The view points into stored, which outlives the call.
  return audio_config_from_setting(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

}  // namespace qm::capture
