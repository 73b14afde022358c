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

#include "capture/triggers/clip_saving.h"
#include "capture/triggers/highlight_saves.h"
#include "capture/triggers/recorder_stop.h"
#include "capture/triggers/status_text.h"
#include "store/highlight_prefs.h"
#include "util/time.h"

namespace qm::capture {

// Why the recorded match ended: the game said so (or left the match), or
// the game itself went away in the middle of it (a crash, a quit).
enum class MatchEnd { Finished, GameLost };

struct MatchFinishJob {
  ClipSaving saving;  // the remaining windows' and the kept recording's
  StatusTexts status;  // "Full match saved: …"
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
  MatchEnd end = MatchEnd::Finished;
};

// Does nothing when no recording is active; never waits on the engine. When
// the game was lost, the windows still open end where the recording ends.
void match_capture_finish(AutoCapture& capture, const store::HighlightPrefs& prefs, MatchEnd end = MatchEnd::Finished);

// In order: the timeline, the recorder's stop, the remaining windows queued
// behind the saves the match closed before, then, once every save of the
// recording is done, the full-match file kept (and the quota pruned) or,
// highlights only, deleted. A recording of which a highlight could not be
// saved is not deleted but listed in the clip library, and the log says
// why: deleting it would lose the match with no clip of it. The recording
// of a match the game was lost in is kept the same way: it holds the last
// moments of a match the player never saw end.
void match_capture_finish_worker(MatchFinishJob job, RecorderStopJob stop);

}  // namespace qm::capture
