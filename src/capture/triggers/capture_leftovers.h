#pragma once
// What a run that ended in the middle of its work left in the capture
// folder, found once at the next start: clips a killed save or listing left
// at one of their stages (clip_name.h), and the recording of a session that
// did not end cleanly, which nothing else would ever list or remove.
#include <cstdint>
#include <optional>

#include "capture/store/clip_store.h"
#include "capture/triggers/match_listing.h"
#include "util/time.h"

namespace qm::capture {

// The stretch of time whose recordings belong to the run that ended
// uncleanly: written from `since_ms` on, and before this run's start
// (`until_ms`), so a recording this run has begun meanwhile is never
// touched. Unix milliseconds.
struct UncleanRun {
  std::uint64_t since_ms = 0;
  std::uint64_t until_ms = 0;
};

// Settles <capture folder>/clips as a killed run may have left it, looking
// only at files that were in place before `run_started_ms` (this run's own
// saves go on beside the sweep): a clip still being written is removed; a
// whole clip awaiting its row gets one (adopted as a highlight or a match
// recording by its name) unless a row names it already, and is then renamed
// into place; a recording moved in but not yet rewritten is taken into the
// library from where it lies; the empty files of our naming and the clips
// of our naming that no row names (what a removal broke off) are removed.
// Every file becomes one clip at most, however often the sweep is broken
// off itself. With `unclean`, each of our recordings in <capture folder>/matches
// written within it is removed when empty and taken into the library
// (match_recording_list) otherwise; each reel in <capture folder>/exported
// written within it that ffmpeg cannot read is removed. Every file is
// logged once.
void capture_leftovers_sweep(const ClipSavedSend& clip_saved, ClipStore& clips, std::optional<UncleanRun> unclean,
                             std::uint64_t run_started_ms, const Clock& clock = system_clock());

}  // namespace qm::capture
