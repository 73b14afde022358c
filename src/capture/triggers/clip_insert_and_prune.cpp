/*
 * Takes a clip from its staged file to a stored and announced one. clip_insert_and_prune builds
 * the record from the window and the written file, inserts the row, renames the file, prunes to
 * the quota and only then sends clip_saved. Once the row is in, a failed rename or prune is logged
 * and the save still counts as stored. The leftover sweep stores adopted clips through the same
 * clip_row_store, so both ways fill a row alike.
 */
#include "capture/triggers/clip_insert_and_prune.h"

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "capture/store/capture_settings.h"
#include "capture/store/clip_insert.h"
#include "capture/store/clip_files.h"
#include "capture/store/clip_metadata.h"
#include "capture/store/clip_record.h"
#include "capture/triggers/triggers_log.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// The row already exists here and stands without these facts, so a failure to set them is ignored.
// A file without a picture still gets its track labels.
void probe_facts_store(ClipStore& clips, std::int64_t clip_id, const MediaProbe& probe) {
  if (probe.video) (void)clip_video_meta_set(clips, clip_id, probe.video->width, probe.video->height, probe.video->fps);
  (void)clip_audio_tracks_set(clips, clip_id, audio_track_labels_build(probe.audio_titles));
}

}  // namespace

Result<std::int64_t> clip_row_store(ClipStore& clips, const ClipRecord& record,
                                    const std::optional<MediaProbe>& probe) {
  auto id = clip_row_insert(clips, record);
  if (!id) {
    log::warn(kTriggersTarget, "auto-capture: clip insert failed: {}", id.error());
    return id;
  }
  // The picture and tracks go into the row after it is made; the record
  // sent to the interface does not carry them.
  if (probe) probe_facts_store(clips, *id, *probe);
  return id;
}

double clip_thumbnail_time(double anchor, double start, double duration) {
  // The bound at the end wins over the one at the start. An anchor 8 s into a 15 s clip gives 8
  // and one at the very start 0.5, but in a 0.4 s clip both give 0.3.
  return std::min(std::max(anchor - start, 0.5), std::max(duration - 0.1, 0.0));
}

std::vector<ClipEventMarker> clip_markers_build(const HighlightWindow& window, double start, double duration) {
  std::vector<ClipEventMarker> markers;
  markers.reserve(window.events.size() + window.context_events.size());
  for (const auto* list : {&window.events, &window.context_events})
    for (const ClipEventMarker& event : *list)
      markers.push_back({event.type, std::clamp(event.timestamp - start, 0.0, duration)});
  std::ranges::stable_sort(markers, [](const ClipEventMarker& a, const ClipEventMarker& b) {
    // strong_order ranks NaN too, which passes through the clamp; a plain less-than would then
    // give the sort no valid order.
    return std::strong_order(a.timestamp, b.timestamp) < 0;
  });
  return markers;
}

std::string clip_event_type(const std::vector<ClipEventMarker>& events) {
  if (events.empty()) return "highlight";
  // Two kills give "kill"; a kill and a parry give "highlight".
  const bool shared = std::ranges::all_of(events, [&](const ClipEventMarker& e) { return e.type == events[0].type; });
  return shared ? events[0].type : "highlight";
}

ClipSaveOutcome clip_insert_and_prune(const ClipSaving& saving, const ClipStagedNames& names,
                                      const WrittenClip& written, double start, const HighlightWindow& window,
                                      std::string_view match_id, std::optional<std::uint32_t> hero_id,
                                      const std::optional<std::string>& game_mode,
                                      const std::optional<std::string>& match_mode, const Clock& clock,
                                      SaveSteps& steps) {
  ClipRecord record;
  record.thumbnail_path = written.thumbnail_path;
  // What the file holds, not what was asked for: a recording that lagged
  // behind gives a shorter clip, and its markers end where it ends.
  if (auto markers = clip_markers_build(window, start, written.duration); !markers.empty())
    record.events = std::move(markers);
  // Only the trigger events decide the kind; a context event of another kind appears among the
  // markers but does not change it.
  record.event_type = clip_event_type(window.events);
  // Other windows are never scored, so their rows carry no impact.
  if (window.smart) {
    record.impact_score = window.score;
    record.impact_breakdown = window.breakdown;
  }
  record.match_id = std::string(match_id);
  if (hero_id) record.hero_id = *hero_id;
  record.timestamp = record.created_at = static_cast<std::int64_t>(clock.unix_ms());
  const fs::path& clip_path = names.final;
  record.file_path = utf8_lossy(clip_path.native());
  record.duration_s = written.duration;
  record.game_mode = game_mode;
  // Measured under the staged name, because the clip's bytes reach the final name only with the
  // rename below.
  record.file_size_bytes = clip_file_size(names.written);
  record.match_offset_s = start;
  record.match_mode = match_mode;

  // The local shared pointer keeps the store alive until this save is done, even if its owner lets
  // go of it meanwhile.
  const std::shared_ptr<ClipStore> store = saving.clip_store();
  if (!store) {
    log::warn(kTriggersTarget, "auto-capture: clip insert failed: {}", "the clip store is not open");
    return ClipSaveOutcome::failed("the clip store is not open");
  }
  ClipStore& clips = *store;
  auto id = clip_row_store(clips, record, written.probe);
  // Returning before the rename leaves the file under its staged name, by which the sweep at the
  // next start recognises it.
  if (!id) return ClipSaveOutcome::failed(id.error());
  record.id = *id;
  // Should the rename fail, the row waits for the next start to finish it.
  if (std::rename(names.written.c_str(), clip_path.c_str()) != 0)
    log::warn(kTriggersTarget, "auto-capture: clip {} not yet renamed into place: {}", clip_path.string(),
              std::strerror(errno));
  steps.mark("row");

  const std::uint64_t quota = clip_quota_bytes(video_config_load().quota_gb);
  // Runs after the insert, since the prune needs the new row's id to spare this clip.
  if (auto pruned = clip_quota_prune(clips, quota, record.id); !pruned)
    log::warn(kTriggersTarget, "auto-capture: clip quota prune failed: {}", pruned.error());
  steps.mark("quota");

  saving.clip_saved(record);
  log::info(kTriggersTarget, "auto-capture: highlight clip saved ({}) → {}", record.event_type, clip_path.string());
  log::debug(kTriggersTarget, "auto-capture: clip saved in {} ms ({})", steps.total_ms(), steps.steps());
  return ClipSaveOutcome::stored(record.id);
}

}  // namespace qm::capture
