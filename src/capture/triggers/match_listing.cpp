#include "capture/triggers/match_listing.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>

#include "capture/store/capture_settings.h"
#include "capture/store/clip_files.h"
#include "capture/triggers/clip_insert_and_prune.h"
#include "capture/triggers/clip_name.h"
#include "capture/triggers/written_clip.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// A minute in, or halfway through a shorter recording: the first frames of
// a match recording are the loading screen.
double match_thumbnail_time(double length) { return std::min(60.0, length / 2); }

struct Placed {
  fs::path path;
  std::string stem;
};

Placed into_clips_folder(const fs::path& recording, std::string_view match_id, std::uint64_t unix_ms) {
  const fs::path clips_dir = capture_dir_resolve() / "clips";
  std::error_code ec;
  fs::create_directories(clips_dir, ec);
  const Placed in_place{recording, recording.stem().string()};
  auto name = clip_name_reserve(clips_dir, clip_id_part(match_id), unix_ms);
  if (!name) return in_place;
  // The rename replaces the empty file the name was claimed with.
  if (std::rename(recording.c_str(), name->path.c_str()) != 0) {
    fs::remove(name->path, ec);
    return in_place;
  }
  return {name->path, name->stem};
}

}  // namespace

Result<ClipRecord> match_recording_list(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& recording,
                                        const MatchRecordingFacts& facts, const Clock& clock) {
  const std::uint64_t now = clock.unix_ms();
  const Placed placed = into_clips_folder(recording, facts.match_id, now);
  // Its length is known only once ffmpeg has read it.
  const WrittenClip written =
      written_clip_read(placed.path, placed.stem, std::numeric_limits<double>::infinity(), match_thumbnail_time);

  ClipRecord record;
  record.event_type = kMatchEventType;
  record.match_id = facts.match_id;
  if (facts.hero_id) record.hero_id = *facts.hero_id;
  record.timestamp = record.created_at = static_cast<std::int64_t>(now);
  record.file_path = utf8_lossy(placed.path.native());
  if (written.probe && written.probe->duration) record.duration_s = *written.probe->duration;
  record.game_mode = facts.game_mode;
  record.thumbnail_path = written.thumbnail_path;
  record.file_size_bytes = clip_file_size(placed.path);
  record.match_offset_s = 0.0;
  record.match_mode = facts.match_mode;
  record.id = TRY(clip_row_store(clips, record, written.probe));
  if (clip_saved) clip_saved(record);
  return record;
}

}  // namespace qm::capture
