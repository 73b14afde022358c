#pragma once
// Finishing a clip that was just written: its event markers, row, picture
// and track facts, the quota prune, and the `clip_saved` event to the
// interface.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/ffmpeg/probe.h"
#include "capture/store/clip_record.h"
#include "capture/store/clip_store.h"
#include "capture/store/event_marker.h"
#include "capture/triggers/clip_name.h"
#include "capture/triggers/clip_save_outcome.h"
#include "capture/triggers/clip_saving.h"
#include "capture/triggers/highlight_window.h"
#include "capture/triggers/save_steps.h"
#include "capture/triggers/written_clip.h"
#include "util/time.h"

namespace qm::capture {

// The thumbnail frame: the first trigger event's moment in the clip, at
// least 0.5 s in and 0.1 s before the end (0 for clips of 0.1 s or less).
double clip_thumbnail_time(double anchor, double start, double duration);

// The trigger events, then the context events, moved into the clip's time
// and clamped to it, sorted by time (equal times keep that order).
std::vector<ClipEventMarker> clip_markers_build(const HighlightWindow& window, double start, double duration);

// The kind all trigger events share; "highlight" when they differ or there
// are none.
std::string clip_event_type(const std::vector<ClipEventMarker>& events);

// Inserts the record and fills the row's picture and track facts from the
// probe. A failed insert is a WARN "auto-capture: clip insert failed: …".
Result<std::int64_t> clip_row_store(ClipStore& clips, const ClipRecord& record,
                                    const std::optional<MediaProbe>& probe);

// Stores the clip written to `names.written` under its final name in the
// clip index of `saving` and tells the interface: the row goes in first, then the file is renamed to the
// name it gives, so a kill between the two leaves a file the next start
// finishes, never one without its row. The stored duration and the markers
// follow the file written. Holds the clip store's lock for the insert with
// its row id and for the whole prune, never while a cut runs. The clip just
// stored is never pruned, even when it alone is over the quota. A failed
// insert leaves the files as they are (the next start adopts the clip),
// sends nothing and is Failed. The steps' times go to the debug log.
ClipSaveOutcome clip_insert_and_prune(const ClipSaving& saving, const ClipStagedNames& names,
                                      const WrittenClip& written, double start, const HighlightWindow& window,
                                      std::string_view match_id, std::optional<std::uint32_t> hero_id,
                                      const std::optional<std::string>& game_mode,
                                      const std::optional<std::string>& match_mode, const Clock& clock,
                                      SaveSteps& steps);

}  // namespace qm::capture
