/*
 * Brings the capture folder and the clip index back in step after a run that was cut off. The
 * clips folder is settled on each call, stage by stage, because the last stage looks for the rows
 * and files the one before it leaves. The other passes run only when an unclean run is given. Each
 * pass lists its folder afresh, takes only files changed before a given time, and decides by name,
 * size and whether a row names the path. When a file cannot be stored or listed it stays where it
 * is, with a warning.
 */
#include "capture/triggers/capture_leftovers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "capture/ffmpeg/probe.h"
#include "capture/libav/av_probe.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_files.h"
#include "capture/store/clip_rows.h"
#include "capture/triggers/clip_insert_and_prune.h"
#include "capture/triggers/clip_name.h"
#include "capture/triggers/full_match_files.h"
#include "capture/triggers/match_listing.h"
#include "capture/triggers/triggers_log.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// The lookup uses the same lossy UTF-8 form that written_adopt stores in file_path, so a path with
// invalid bytes is still matched to its row.
bool named_by_a_row(ClipStore& clips, const fs::path& file) {
  return clip_find_by_path(clips, utf8_lossy(file.native())).has_value();
}

// Compares in whole milliseconds and refuses a negative change time before the cast to unsigned.
// With a start of 5000, a change at 4,999,999,999 ns counts as 4999 and is before it; one at
// 5,000,000,000 ns is not.
bool before(const FullMatchFile& file, std::uint64_t run_started_ms) {
  return file.changed_ns >= 0 && static_cast<std::uint64_t>(file.changed_ns / 1'000'000) < run_started_ms;
}

// Collects the whole listing before returning, so callers can rename and unlink files while they
// walk the result. A folder that cannot be opened counts as empty.
std::vector<FullMatchFile> files_before(const fs::path& folder, std::uint64_t run_started_ms) {
  std::vector<FullMatchFile> found;
  std::optional<FullMatchListing> listing = FullMatchListing::open(folder);
  if (!listing) return found;
  while (std::optional<FullMatchFile> file = full_match_files_list(*listing))
    if (before(*file, run_started_ms)) found.push_back(std::move(*file));
  return found;
}

// Logs only when the unlink succeeds, so calling it for a file that is not there leaves no line.
void removed(const fs::path& file, std::string_view what) {
  if (::unlink(file.c_str()) == 0) log::info(kTriggersTarget, "auto-capture: {} removed: {}", what, file.string());
}

// "<match digits>-<unix ms>[-n]": the match id is the digits ("unknown"
// for none), the time the save claimed the name.
MatchRecordingFacts facts_of(std::string_view stem) {
  const std::string_view id = stem.substr(0, stem.find('-'));
  return {id == "unknown" ? std::string() : std::string(id), std::nullopt, std::nullopt, std::nullopt};
}
std::uint64_t claimed_ms(std::string_view stem) {
  // For "123-1700000000000-2" the first cut leaves "1700000000000-2" and the second the
  // milliseconds alone. Without a dash npos + 1 wraps to 0, so nothing is dropped.
  stem.remove_prefix(std::min(stem.size(), stem.find('-') + 1));
  return std::strtoull(std::string(stem.substr(0, stem.find('-'))).c_str(), nullptr, 10);
}

// A whole clip whose save ended before its row: stored as what it is.
Result<ClipRecord> written_adopt(const ClipSavedSend& clip_saved, ClipStore& clips, const ClipStaged& staged,
                                 const ClipStagedNames& names) {
  ClipRecord record;
  record.event_type = staged.kind == ClipKind::Match ? kMatchEventType : "highlight";
  record.match_id = facts_of(staged.stem).match_id;
  record.timestamp = record.created_at = static_cast<std::int64_t>(claimed_ms(staged.stem));
  // The row already gets the final name, while the probe and the size below must read the staged
  // file, which has not been renamed yet.
  record.file_path = utf8_lossy(names.final.native());
  Result<MediaProbe> probe = av_probe(names.written);
  // A failed probe does not stop the adoption; the row then goes in without a measured duration
  // and without picture and track facts.
  if (probe) record.duration_s = probe->duration;
  const fs::path thumbnail = clip_thumbs_dir() / (staged.stem + ".jpg");
  std::error_code ec;
  if (fs::is_regular_file(thumbnail, ec)) record.thumbnail_path = utf8_lossy(thumbnail.native());
  record.file_size_bytes = clip_file_size(names.written);
  if (staged.kind == ClipKind::Match) record.match_offset_s = 0.0;
  // A failed insert returns here, so clip_saved hears only of clips that have a row, and the
  // record it gets carries the new id.
  record.id = TRY(clip_row_store(clips, record, probe ? std::optional(*probe) : std::nullopt));
  if (clip_saved) clip_saved(record);
  return record;
}

// Goes on from wherever the save stopped. If a row names the final path already, only the rename
// is left to do; adopting again would give one clip two rows.
void written_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& folder,
                    const ClipStaged& staged) {
  const ClipStagedNames names = clip_staged_names(folder, staged.stem, staged.kind);
  if (!named_by_a_row(clips, names.final)) {
    Result<ClipRecord> adopted = written_adopt(clip_saved, clips, staged, names);
    if (!adopted) {
      log::warn(kTriggersTarget, "auto-capture: clip of an unfinished save not stored ({}); left at {}",
                adopted.error(), names.written.string());
      return;
    }
    log::info(kTriggersTarget, "auto-capture: clip of an unfinished save stored → {}", names.final.string());
  }
  // Renaming replaces the empty file that holds the reserved name. If it fails, the staged file
  // and the recording both stay, and the next sweep finds the row and tries only the rename again.
  if (std::rename(names.written.c_str(), names.final.c_str()) != 0) return;
  log::info(kTriggersTarget, "auto-capture: clip of an unfinished save put in place: {}", names.final.string());
  // The recording goes only once the finished clip is in place. Its name is built for highlights
  // too; with no such file the unlink simply fails.
  removed(names.recording, "recording of a stored match clip");
}

void moved_recording_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& folder,
                            const ClipStaged& staged) {
  const ClipStagedNames names = clip_staged_names(folder, staged.stem, ClipKind::Match);
  std::error_code ec;
  // A row, or a whole rewritten file, makes the recording redundant. The rewritten file can still
  // be here without a row when storing it failed one stage earlier.
  if (named_by_a_row(clips, names.final) || fs::exists(names.written, ec))
    return removed(names.recording, "recording of a stored match clip");
  Result<ClipRecord> listed = match_recording_finish(clip_saved, clips, names.recording, names, staged.stem,
                                                     facts_of(staged.stem), claimed_ms(staged.stem));
  if (listed)
    log::info(kTriggersTarget, "auto-capture: recording of an unfinished listing kept and listed → {}",
              listed->file_path);
  else
    log::warn(kTriggersTarget, "auto-capture: recording of an unfinished listing not listed ({}); left at {}",
              listed.error(), names.recording.string());
}

// In order of their stages: what was being written goes, what was whole is
// stored, what was moved in is rewritten, then what no row names goes.
void clips_folder_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& folder,
                         std::uint64_t run_started_ms) {
  // The folder is listed again for each stage, since settling one stage renames and removes files
  // that an older list would still hold.
  for (ClipStage stage : {ClipStage::Writing, ClipStage::Written, ClipStage::MovedRecording})
    for (const FullMatchFile& file : files_before(folder, run_started_ms)) {
      std::optional<ClipStaged> staged = clip_staged_parse(file.path.filename().native());
      if (!staged || staged->stage != stage) continue;
      if (stage == ClipStage::Writing) removed(file.path, "clip file of an unfinished save");
      else if (stage == ClipStage::Written) written_settle(clip_saved, clips, folder, *staged);
      else moved_recording_settle(clip_saved, clips, folder, *staged);
    }
  // A reserved name is an empty file until the rename replaces it, so an empty file without a row
  // is a reservation whose save never got that far. One that a row names is kept: its clip may
  // still wait under the staged name.
  for (const FullMatchFile& file : files_before(folder, run_started_ms))
    if (file.size == 0 && clip_file_name_ours(file.path.filename().native()) && !named_by_a_row(clips, file.path))
      removed(file.path, "empty clip file of an unfinished save");
}

// rec_<digits>[_<n>].mp4 is that match's; rec_manual_<ms>.mp4 the record
// key's, whose match id is "manual" and the milliseconds.
std::string recording_match_id(const fs::path& file) {
  // The caller has already matched the name with full_match_file_ours, so the prefix can be cut by
  // length. "rec_123_2.mp4" gives "123" and "rec_manual_1700.mp4" gives "manual1700".
  std::string stem = file.stem().string();
  stem.erase(0, 4);  // "rec_"
  if (stem.starts_with("manual_")) return "manual" + stem.substr(7);
  return stem.substr(0, stem.find('_'));
}

// A picture or at least one audio track is enough. A probe that gives nothing counts as
// unreadable, and that is what unfinished_files_remove deletes on.
bool readable(const fs::path& file) {
  std::optional<MediaProbe> probe = media_probe(file);
  return probe && (probe->video || !probe->audio_titles.empty());
}

void unfinished_recording_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const FullMatchFile& file,
                                 const Clock& clock) {
  const std::string shown = file.path.string();
  if (file.size == 0) return removed(file.path, "empty recording of an unfinished session");
  Result<ClipRecord> listed = match_recording_list(clip_saved, clips, file.path, {recording_match_id(file.path)}, clock);
  if (listed)
    log::info(kTriggersTarget, "auto-capture: recording of an unfinished session kept and listed → {}",
              listed->file_path);
  else
    log::warn(kTriggersTarget, "auto-capture: recording of an unfinished session not listed ({}); left at {}",
              listed.error(), shown);
}

// Goes by the modification time, while files_before goes by the change time, so a file has to pass
// both. The range is half open: for 1000 to 2000, a file written at 1000 belongs to the run and
// one at 2000 does not. Negative times count as 0.
bool within(const FullMatchFile& file, const UncleanRun& run) {
  const auto modified_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(file.modified_ns, 0) / 1'000'000);
  return modified_ms >= run.since_ms && modified_ms < run.until_ms;
}

void unfinished_recordings_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& folder,
                                  const UncleanRun& run, const Clock& clock) {
  // Listed first, settled after: the listing moves files out of the folder.
  std::vector<FullMatchFile> found;
  for (FullMatchFile& file : files_before(folder, run.until_ms))
    if (full_match_file_ours(file.path.filename().native()) && within(file, run) && !named_by_a_row(clips, file.path))
      found.push_back(std::move(file));
  for (const FullMatchFile& file : found) unfinished_recording_settle(clip_saved, clips, file, clock);
}

// Clips and reels a killed run of an earlier version was still writing:
// ours by folder and name, written within that run, named by no row, and
// unreadable, since a file's index is written last. A clip of our name that
// reads is left where it is: the clips folder may hold what another
// installation made, and no save of this one leaves a clip before its row.
void unfinished_files_remove(ClipStore& clips, const fs::path& folder, const UncleanRun& run,
                             bool (*ours)(std::string_view name), bool has_rows) {
  for (const FullMatchFile& file : files_before(folder, run.until_ms)) {
    if (file.size == 0 || !ours(file.path.filename().native()) || !within(file, run)) continue;
    // Without has_rows the row lookup is skipped and a readable file is kept without a log line.
    // The probe comes last, after the checks that need not open the file.
    if (has_rows && named_by_a_row(clips, file.path)) continue;
    if (!readable(file.path)) removed(file.path, "unfinished file of a run that ended");
    else if (has_rows)
      log::warn(kTriggersTarget, "auto-capture: file of an unfinished run without a row kept: {}", file.path.string());
  }
}

// Accepts every .mp4 name, so for reels the time of writing and the failed probe alone decide what
// is removed.
bool reel_name(std::string_view name) { return name.ends_with(".mp4"); }

}  // namespace

void capture_leftovers_sweep(const ClipSavedSend& clip_saved, ClipStore& clips, std::optional<UncleanRun> unclean,
                             std::uint64_t run_started_ms, const Clock& clock) {
  const fs::path folder = capture_dir_resolve();
  clips_folder_settle(clip_saved, clips, folder / "clips", run_started_ms);
  // The staged names show by themselves that a save was cut off. The passes below have to go by
  // the time of writing, so they need the stretch of the unclean run.
  if (!unclean) return;
  unfinished_recordings_settle(clip_saved, clips, folder / "matches", *unclean, clock);
  unfinished_files_remove(clips, folder / "clips", *unclean, clip_file_name_ours, true);
  unfinished_files_remove(clips, folder / "exported", *unclean, reel_name, false);
}

}  // namespace qm::capture
