#pragma once
// What a run that ended in the middle of its work left in the capture
// folder, found once at the next start: clip files a killed save had only
// claimed (empty, no row names them), and the recording of a session that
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

// Removes the empty clip files of our naming in <capture folder>/clips that
// no row names (whatever the last run's end). With `unclean`, each of our
// recordings in <capture folder>/matches written within it is removed when
// empty, listed in the clip library (match_recording_list) when ffmpeg can
// read it, and left where it is otherwise; and each clip of our naming in
// <capture folder>/clips and each reel in <capture folder>/exported written
// within it that no row names and ffmpeg cannot read (a cut or an export
// the end of the run broke off) is removed. Every file is logged once: what
// is removed or listed is not found again, and the next start looks at
// another stretch of time.
void capture_leftovers_sweep(const ClipSavedSend& clip_saved, ClipStore& clips, std::optional<UncleanRun> unclean,
                             const Clock& clock = system_clock());

}  // namespace qm::capture
