#include "capture/triggers/capture_leftovers.h"

#include <unistd.h>

#include "capture/ffmpeg/probe.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_rows.h"
#include "capture/triggers/clip_name.h"
#include "capture/triggers/full_match_files.h"
#include "capture/triggers/match_listing.h"
#include "capture/triggers/triggers_log.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

bool named_by_a_row(ClipStore& clips, const fs::path& file) {
  return clip_find_by_path(clips, utf8_lossy(file.native())).has_value();
}

void empty_clip_files_remove(ClipStore& clips, const fs::path& folder) {
  std::optional<FullMatchListing> listing = FullMatchListing::open(folder);
  if (!listing) return;
  while (std::optional<FullMatchFile> file = full_match_files_list(*listing)) {
    if (file->size != 0 || !clip_file_name_ours(file->path.filename().native())) continue;
    if (named_by_a_row(clips, file->path)) continue;
    if (::unlink(file->path.c_str()) == 0)
      log::info(kTriggersTarget, "auto-capture: empty clip file of an unfinished save removed: {}",
                file->path.string());
  }
}

// rec_<digits>[_<n>].mp4 is that match's; rec_manual_<ms>.mp4 the record
// key's, whose match id is "manual" and the milliseconds.
std::string recording_match_id(const fs::path& file) {
  std::string stem = file.stem().string();
  stem.erase(0, 4);  // "rec_"
  if (stem.starts_with("manual_")) return "manual" + stem.substr(7);
  return stem.substr(0, stem.find('_'));
}

bool readable(const fs::path& file) {
  std::optional<MediaProbe> probe = media_probe(file);
  return probe && (probe->video || !probe->audio_titles.empty());
}

void unfinished_recording_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const FullMatchFile& file,
                                 const Clock& clock) {
  const std::string shown = file.path.string();
  if (file.size == 0) {
    if (::unlink(file.path.c_str()) == 0)
      log::info(kTriggersTarget, "auto-capture: empty recording of an unfinished session removed: {}", shown);
    return;
  }
  if (!readable(file.path)) {
    log::warn(kTriggersTarget, "auto-capture: recording of an unfinished session cannot be read; left at {}", shown);
    return;
  }
  Result<ClipRecord> listed = match_recording_list(clip_saved, clips, file.path, {recording_match_id(file.path)}, clock);
  if (listed)
    log::info(kTriggersTarget, "auto-capture: recording of an unfinished session kept and listed → {}",
              listed->file_path);
  else
    log::warn(kTriggersTarget, "auto-capture: recording of an unfinished session not listed ({}); left at {}",
              listed.error(), shown);
}

bool within(const FullMatchFile& file, const UncleanRun& run) {
  const auto modified_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(file.modified_ns, 0) / 1'000'000);
  return modified_ms >= run.since_ms && modified_ms < run.until_ms;
}

void unfinished_recordings_settle(const ClipSavedSend& clip_saved, ClipStore& clips, const fs::path& folder,
                                  const UncleanRun& run, const Clock& clock) {
  std::optional<FullMatchListing> listing = FullMatchListing::open(folder);
  if (!listing) return;
  // Listed first, settled after: the listing moves files out of the folder.
  std::vector<FullMatchFile> found;
  while (std::optional<FullMatchFile> file = full_match_files_list(*listing)) {
    if (!full_match_file_ours(file->path.filename().native())) continue;
    if (!within(*file, run)) continue;
    if (named_by_a_row(clips, file->path)) continue;
    found.push_back(std::move(*file));
  }
  for (const FullMatchFile& file : found) unfinished_recording_settle(clip_saved, clips, file, clock);
}

bool reel_name(std::string_view name) { return name.ends_with(".mp4"); }

// What the files of one folder are: which names are ours, and whether each
// should have a row (a clip does; a reel never has one).
struct UnfinishedKind {
  bool (*ours)(std::string_view name);
  bool has_rows;
};

// Clips and reels a killed run was still writing: ours by folder and name,
// written within that run, named by no row, and unreadable, since ffmpeg
// writes a file's index last. A clip that reads is left where it is: it
// may be all the user has of that moment.
void unfinished_files_remove(ClipStore& clips, const fs::path& folder, const UncleanRun& run, UnfinishedKind kind) {
  std::optional<FullMatchListing> listing = FullMatchListing::open(folder);
  if (!listing) return;
  std::vector<FullMatchFile> found;
  while (std::optional<FullMatchFile> file = full_match_files_list(*listing))
    if (file->size != 0 && kind.ours(file->path.filename().native()) && within(*file, run))
      found.push_back(std::move(*file));
  for (const FullMatchFile& file : found) {
    if (kind.has_rows && named_by_a_row(clips, file.path)) continue;
    if (!readable(file.path)) {
      if (::unlink(file.path.c_str()) == 0)
        log::info(kTriggersTarget, "auto-capture: unfinished file of a run that ended removed: {}", file.path.string());
    } else if (kind.has_rows) {
      log::warn(kTriggersTarget, "auto-capture: file of an unfinished run without a row kept: {}", file.path.string());
    }
  }
}

}  // namespace

void capture_leftovers_sweep(const ClipSavedSend& clip_saved, ClipStore& clips, std::optional<UncleanRun> unclean,
                             const Clock& clock) {
  const fs::path folder = capture_dir_resolve();
  empty_clip_files_remove(clips, folder / "clips");
  if (!unclean) return;
  unfinished_recordings_settle(clip_saved, clips, folder / "matches", *unclean, clock);
  unfinished_files_remove(clips, folder / "clips", *unclean, {clip_file_name_ours, true});
  unfinished_files_remove(clips, folder / "exported", *unclean, {reel_name, false});
}

}  // namespace qm::capture
