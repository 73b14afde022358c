/*
 * Ends a match recording in two stages. Under the state lock, the open windows and the match's
 * facts move into a job, the state is reset and the recorder's stop is queued. A spawned worker
 * then stores the timeline, waits for the stopped file, queues the remaining cuts and, once they
 * have settled, decides whether the file stays. The worker reads the job and the shared save queue
 * but not the state, which may by then belong to the next match.
 */
#include "capture/triggers/match_finish.h"

#include <fmt/format.h>

#include "capture/triggers/clip_facts_build.h"
#include "capture/triggers/full_match_files.h"
#include "capture/triggers/highlight_clip_save.h"
#include "capture/triggers/match_listing.h"
#include "capture/triggers/match_timeline_persist.h"
#include "capture/triggers/triggers_log.h"

namespace qm::capture {
namespace {

// Closes the windows while the stat ring and the timeline still hold the
// match: the smart highlight is scored, and only one that will become a
// clip displaces the individual clips it covers.
void windows_close_for_finish(AutoCaptureState& state, const store::HighlightPrefs& prefs, MatchFinishJob& job) {
  // The exchange leaves the state's optional empty; a plain move would leave it engaged, holding a
  // moved-from window.
  job.pending_highlight = std::exchange(state.triggers.pending_highlight, std::nullopt);
  job.individual_clips = std::exchange(state.triggers.individual_clips, {});
  if (job.pending_highlight) {
    HighlightWindow& pending = *job.pending_highlight;
    // Facts and context events are attached before the impact test below, which judges the window
    // with them in place.
    clip_facts_build(pending, state.hero_id, state.triggers.stat_ring);
    window_context_events_attach(pending, state.match_events);
    if (highlight_produces_clip(pending, prefs.minClipImpact))
      individual_clips_dedupe(job.individual_clips, window_clip_start(pending), pending.end);
  }
  // Runs after the dedupe, so displaced clips cost no work, and before the caller moves the events
  // out of the state.
  for (HighlightWindow& clip : job.individual_clips) window_context_events_attach(clip, state.match_events);
}

void timeline_persist(const MatchFinishJob& job) {
  if (job.match_events.empty()) return;
  const std::uint64_t created_at = job.clock->unix_ms();
  const std::shared_ptr<ClipStore> clips = job.saving.clip_store();
  // Stands as the result when there is no store, so both failures end in the same warning and the
  // finish goes on without a stored timeline.
  Result<void> stored = Err("clip store unavailable");
  if (clips) stored = match_events_persist(*clips, job.match_id, job.match_events, created_at);
  if (!stored) log::warn(kTriggersTarget, "auto-capture: match_events persist failed: {}", stored.error());
}

// The windows still open when the game went away end now: nothing after
// this moment will be recorded of the match.
void windows_end_now(AutoCapture& capture, AutoCaptureState& state) {
  const std::optional<double> now = capture.recording_clock_now();
  // Without a running clock there is no moment to cut at, so the windows keep their planned ends.
  if (!now) return;
  // Only ever shortens: if the game is lost at 104, an end planned at 115 becomes 104, while one
  // at 98 stays 98.
  if (state.triggers.pending_highlight)
    state.triggers.pending_highlight->end = std::min(state.triggers.pending_highlight->end, *now);
  for (HighlightWindow& clip : state.triggers.individual_clips) clip.end = std::min(clip.end, *now);
}

}  // namespace

void match_capture_finish(AutoCapture& capture, const store::HighlightPrefs& prefs, MatchEnd end) {
  MatchFinishJob job{capture.reach().saving, capture.reach().status};
  job.end = end;
  std::optional<RecorderStopJob> stop;
  {
    auto lock = capture.lock();
    AutoCaptureState& state = capture.state();
    if (!state.recording) return;
    // Has to come before the windows are moved out of the state and before the reset, as it needs
    // both them and the recording clock.
    if (end == MatchEnd::GameLost) windows_end_now(capture, state);
    windows_close_for_finish(state, prefs, job);
    job.match_id = state.match_id;
    job.game_mode = state.game_mode;
    job.match_mode = state.match_mode;
    job.hero_id = state.hero_id;
    job.keep_full_match = state.record_full_match;
    // Moved only after the windows have read the events as context; earlier, they would find none.
    job.match_events = std::move(state.match_events);
    job.quota_gb = prefs.maxMatchQuotaGb;
    // Only the address is kept, so the clock must outlive the worker.
    job.clock = &capture.clock();
    job.saves = capture.saves();
    const std::optional<std::filesystem::path> path = state.recording_path;
    // Frees the state whether or not there is a path; without one there is no file to work on and
    // no worker starts.
    capture.reset();
    if (!path) return;
    job.recording_path = *path;
    stop = recorder_stop_join(capture.lane());
  }
  // Shared so that the closure stays copyable; the worker moves both parts out, so it may run only
  // once.
  auto taken = std::make_shared<std::pair<MatchFinishJob, RecorderStopJob>>(std::move(job), std::move(*stop));
  Result<void> started =
      capture.spawn([taken] { match_capture_finish_worker(std::move(taken->first), std::move(taken->second)); });
  if (!started) auto_capture_spawn_failed(started.error());
}

namespace {

// The highlights of this recording could not all be cut: the recording is
// the only copy of them left.
void match_recording_keep(const MatchFinishJob& job, const std::filesystem::path& recording) {
  const std::shared_ptr<ClipStore> clips = job.saving.clip_store();
  Result<ClipRecord> listed = Err("clip store unavailable");
  if (clips)
    listed = match_recording_list(job.saving.clip_saved, *clips, recording,
                                  {job.match_id, job.hero_id, job.game_mode, job.match_mode}, *job.clock);
  if (listed) log::info(kTriggersTarget, "auto-capture: match recording listed → {}", listed->file_path);
  else log::warn(kTriggersTarget, "auto-capture: match recording not listed ({}); kept at {}", listed.error(),
                 recording.string());
}

}  // namespace

void match_capture_finish_worker(MatchFinishJob job, RecorderStopJob stop) {
  // Needs nothing from the recorder, so it doesn't wait for the stop.
  timeline_persist(job);
  const std::filesystem::path final_path = recorder_stop(std::move(stop), job.recording_path);
  auto save = [&](const HighlightWindow& window) {
    // Queued under the job's path, the key `settle` waits on below, while the cut itself reads the
    // path the stop returned. The closure holds copies, so it depends on nothing in this frame.
    Result<void> queued = job.saves->enqueue(job.recording_path, [saving = job.saving, final_path, window,
                                                                  match_id = job.match_id, hero_id = job.hero_id,
                                                                  game_mode = job.game_mode,
                                                                  match_mode = job.match_mode] {
      return highlight_clip_save(saving, final_path, window, match_id, hero_id, game_mode, match_mode);
    });
    if (!queued) auto_capture_spawn_failed(queued.error());
  };
  if (job.pending_highlight) save(*job.pending_highlight);
  for (const HighlightWindow& clip : job.individual_clips) save(clip);
  // The saves the match closed earlier cut this file too.
  const SavesSettled settled = job.saves->settle(job.recording_path);
  // Tested first, so a wanted full match stays a plain file, not a library entry, even if the game
  // was lost or a save failed.
  if (job.keep_full_match) {
    log::info(kTriggersTarget, "auto-capture: full match kept → {}", final_path.string());
    status_text_send(job.status, log::Level::Info, fmt::format("Full match saved: {}", final_path.string()),
                     *job.clock);
    full_match_prune(job.quota_gb);
    return;
  }
  // Comes before the failure count, so a lost game keeps its recording even when every clip was
  // stored.
  if (job.end == MatchEnd::GameLost) {
    log::info(kTriggersTarget, "auto-capture: the game went away during match {}; the recording is kept",
              job.match_id);
    return match_recording_keep(job, final_path);
  }
  // One failure is enough: 3 stored, 1 skipped and 1 failed logs "1 of 5" and keeps the file.
  // Skipped saves alone do not, so 4 stored and 1 skipped goes on to the removal.
  if (settled.failed > 0) {
    log::warn(kTriggersTarget,
              "auto-capture: {} of {} highlight clip(s) of match {} could not be saved; the recording is kept",
              settled.failed, settled.stored + settled.skipped + settled.failed, job.match_id);
    return match_recording_keep(job, final_path);
  }
  // Reached only for a finished match with no full match wanted and no failed save counted.
  std::error_code ignored;
  std::filesystem::remove(final_path, ignored);
  log::info(kTriggersTarget, "auto-capture: highlight-only, temp recording removed");
}

}  // namespace qm::capture
