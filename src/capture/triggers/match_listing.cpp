#include "capture/triggers/match_listing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "capture/libav/clip_copy.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_files.h"
#include "capture/triggers/clip_insert_and_prune.h"
#include "capture/triggers/triggers_log.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// A minute in: the first frames of a match recording are the loading
// screen. A shorter recording shows its last keyframe.
constexpr double kMatchThumbnailAt = 60;

Result<void> rename_file(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return Ok();
  return Errf("cannot rename {}: {}", from.string(), std::strerror(errno));
}

}  // namespace

Result<ClipRecord> match_recording_finish(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& source,
                                          const ClipStagedNames& names, std::string_view stem,
                                          const MatchRecordingFacts& facts, std::uint64_t unix_ms) {
  const fs::path thumbnail = clip_thumbs_dir() / (std::string(stem) + ".jpg");
  ClipCopied whole = TRY(clip_copy(
      {source, 0, std::numeric_limits<double>::infinity(), names.writing, kMatchThumbnailAt, thumbnail}));
  TRY(rename_file(names.writing, names.written));

  ClipRecord record;
  record.event_type = kMatchEventType;
  record.match_id = facts.match_id;
  if (facts.hero_id) record.hero_id = *facts.hero_id;
  record.timestamp = record.created_at = static_cast<std::int64_t>(unix_ms);
  record.file_path = utf8_lossy(names.final.native());
  record.duration_s = whole.written.duration;
  record.game_mode = facts.game_mode;
  if (whole.thumbnail) record.thumbnail_path = utf8_lossy(thumbnail.native());
  else log::warn(kTriggersTarget, "auto-capture: thumbnail failed: {}", whole.thumbnail.error());
  record.file_size_bytes = clip_file_size(names.written);
  record.match_offset_s = 0.0;
  record.match_mode = facts.match_mode;
  record.id = TRY(clip_row_store(clips, record, whole.written));
  TRY(rename_file(names.written, names.final));
  std::error_code ignored;
  fs::remove(source, ignored);
  if (clip_saved) clip_saved(record);
  return record;
}

Result<ClipRecord> match_recording_list(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& recording,
                                        const MatchRecordingFacts& facts, const Clock& clock) {
  const std::uint64_t now = clock.unix_ms();
  const fs::path clips_dir = capture_dir_resolve() / "clips";
  std::error_code ec;
  fs::create_directories(clips_dir, ec);
  auto name = TRY(clip_name_reserve(clips_dir, clip_id_part(facts.match_id), now));
  const ClipStagedNames names = clip_staged_names(clips_dir, name.stem, ClipKind::Match);
  // Out of the recordings folder before anything else, so no later start
  // finds it there again; one that cannot be moved is read where it lies.
  const bool moved = std::rename(recording.c_str(), names.recording.c_str()) == 0;
  Result<ClipRecord> listed =
      match_recording_finish(clip_saved, clips, moved ? names.recording : recording, names, name.stem, facts, now);
  // A whole file already written stays for the next start to store; with
  // none, the recording goes back as it was.
  if (!listed && !fs::exists(names.written, ec)) {
    if (moved) (void)rename_file(names.recording, recording);
    fs::remove(names.writing, ec);
    fs::remove(name.path, ec);
  }
  return listed;
}

}  // namespace qm::capture
