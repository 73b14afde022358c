#pragma once
// The end of a recorded match: the highlight bookkeeping is closed while
// the state still holds the match, everything the rest needs is taken out,
// the state is reset so the next match can start at once, and a worker
// stops the recorder, saves the remaining windows and keeps or deletes the
// full-match file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/triggers/highlight_saves.h"
#include "capture/triggers/recorder_stop.h"
#include "store/highlight_prefs.h"
#include "util/time.h"

namespace qm::capture {

struct MatchFinishJob {
  shell::AppHandle app;
  std::string match_id;
  std::vector<MatchEventRecord> match_events;
  std::filesystem::path recording_path;
  std::optional<HighlightWindow> pending_highlight;
  std::vector<HighlightWindow> individual_clips;
  std::optional<std::string> game_mode;
  std::optional<std::string> match_mode;
  std::optional<std::uint32_t> hero_id;
  std::uint32_t quota_gb = 0;
  bool keep_full_match = false;
  const Clock* clock = &system_clock();  // the timeline's creation time
  std::shared_ptr<HighlightSaves> saves;  // the worker the remaining windows join
};

// Does nothing when no recording is active; never waits on the engine.
void match_capture_finish(const shell::AppHandle& app, AutoCapture& capture, const store::HighlightPrefs& prefs);

// In order: the timeline, the recorder's stop, the remaining windows queued
// behind the saves the match closed before, then, once every save of the
// recording is done, the full-match file kept (and the quota pruned) or,
// highlights only, deleted. A recording of which a highlight could not be
// saved is not deleted but listed in the clip library, and the log says
// why: deleting it would lose the match with no clip of it.
void match_capture_finish_worker(MatchFinishJob job, RecorderStopJob stop);

}  // namespace qm::capture
