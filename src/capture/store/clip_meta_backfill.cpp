/*
 * Fills the gaps in stored clip rows from the clip's file, its match timeline and the match
 * record. The rows to complete are read once as a list and then worked through one at a time. For
 * each, duration, size and thumbnail are gathered first and written together by a closing update,
 * while picture, audio tracks, offset and mode each have a statement of their own in between. A
 * step that finds nothing leaves its column as it was, so a column still NULL makes the selection
 * pick the clip again on the next run.
 */
#include "capture/store/clip_meta_backfill.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "capture/ffmpeg/probe.h"
#include "capture/ffmpeg/thumbnail.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_files.h"
#include "capture/store/clip_metadata.h"
#include "capture/store/clip_rows.h"
#include "capture/store/match_timeline.h"
#include "matches/record_store.h"
#include "util/decimal.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as present. A status that cannot be read counts as missing.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> thumbnail_fill(const ClipRecord& clip, std::optional<double> duration) {
  const fs::path target =
      clip_thumbs_dir() / fmt::format("clip_{}.jpg", backfill_thumbnail_number(clip.file_path, clip.id));
  if (!clip_thumbnail_extract(clip.file_path, backfill_thumbnail_time(duration), target)) return std::nullopt;
  return utf8_lossy(target.native());
}

void picture_and_audio_fill(ClipStore& store, const ClipRecord& clip) {
  auto probe = media_probe(clip.file_path);
  if (!probe) return;
  // Width, height and frame rate are written as a set: a row lacking only its frame rate gets all
  // three from the probe.
  if (probe->video && (!clip.width || !clip.fps))
    (void)clip_video_meta_set(store, clip.id, probe->video->width, probe->video->height, probe->video->fps);
  if (!clip.audio_tracks) (void)clip_audio_tracks_set(store, clip.id, audio_track_labels_build(probe->audio_titles));
}

// `match_id` and `events` must both be present, which the caller checks; they are dereferenced
// here without a test.
void match_offset_fill(ClipStore& store, const ClipRecord& clip) {
  auto timeline = match_events_list(store, *clip.match_id);
  if (!timeline) return;
  if (auto offset = clip_match_offset_estimate(*timeline, *clip.events))
    (void)clip_match_offset_set(store, clip.id, *offset);
}

void match_mode_fill(ClipStore& store, store::AppStore& app_store, const ClipRecord& clip) {
  auto record = matches::match_record_load(app_store, *clip.match_id);
  if (!record) return;
  if (auto label = match_mode_label_of_record(*record)) (void)clip_match_mode_set(store, clip.id, *label);
}

// True when the clip's final update ran.
bool clip_backfill_one(ClipStore& store, store::AppStore* app_store, const ClipRecord& clip) {
  if (!entry_exists(clip.file_path)) return false;
  // The duration has to be known before the thumbnail is made, because it decides which moment of
  // the clip is shown.
  const std::optional<double> duration = clip.duration_s ? clip.duration_s : media_duration_probe(clip.file_path);
  const std::optional<std::int64_t> size = clip.file_size_bytes ? clip.file_size_bytes : clip_file_size(clip.file_path);
  const std::optional<std::string> thumbnail = clip.thumbnail_path ? std::nullopt : thumbnail_fill(clip, duration);

  if (!clip.width || !clip.fps || !clip.audio_tracks) picture_and_audio_fill(store, clip);
  if (!clip.match_offset_s && clip.match_id && clip.events) match_offset_fill(store, clip);
  if (!clip.match_mode && clip.match_id && app_store) match_mode_fill(store, *app_store, clip);

  // COALESCE keeps a value that reached the row after `clip` was read. A measurement that failed
  // is bound as NULL and changes nothing.
  return store
      .exec("UPDATE clips SET duration_s = COALESCE(duration_s, ?2), thumbnail_path = COALESCE(thumbnail_path, ?3), "
            "file_size_bytes = COALESCE(file_size_bytes, ?4) WHERE id = ?1",
            {clip.id, duration, thumbnail, size})
      .has_value();
}

}  // namespace

std::uint64_t backfill_thumbnail_number(const fs::path& clip_file, std::int64_t clip_id) {
  const std::string stem_text = clip_file.stem().string();
  // "clip_12.mp4" and "clip_clip_12.mp4" both give 12, and so does a stem of bare digits. A stem
  // such as "clip_final" is no number and falls through to the id.
  if (utf8_valid(stem_text)) {
    std::string_view stem = stem_text;
    while (stem.starts_with("clip_")) stem.remove_prefix(5);
    if (auto number = parse_unsigned_decimal(stem)) return *number;
  }
  return static_cast<std::uint64_t>(clip_id);
}

double backfill_thumbnail_time(std::optional<double> duration_s) {
  if (!duration_s) return 1.0;
  // A 2 s clip would give 0.3 and is raised to 0.5, a 20 s clip gives 3, and a 60 s clip would
  // give 9 and is held at 5.
  return std::min(5.0, std::max(0.5, 0.15 * *duration_s));
}

Result<std::uint64_t> clip_meta_backfill(ClipStore& store, store::AppStore* app_store) {
  const auto clips = TRY(clip_rows_query(store, kClipsMissingMetadata));
  std::uint64_t count = 0;
  // A clip counts once its closing update ran, even when that update had nothing new to store.
  for (const ClipRecord& clip : clips)
    if (clip_backfill_one(store, app_store, clip)) ++count;
  return count;
}

}  // namespace qm::capture
