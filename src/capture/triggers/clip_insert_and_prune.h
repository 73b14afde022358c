#pragma once
// Finishing a clip that was just cut: its thumbnail, event markers, row,
// probed picture and track facts, the quota prune, and the `clip_saved`
// event to the interface.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/ffmpeg/probe.h"
#include "capture/store/clip_record.h"
#include "capture/store/clip_store.h"
#include "capture/store/event_marker.h"
#include "capture/triggers/clip_save_outcome.h"
#include "capture/triggers/save_steps.h"
#include "capture/triggers/highlight_window.h"
#include "handle/app_handle.h"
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

// A file just written, read once by ffmpeg: its thumbnail (thumbs/<stem>.jpg
// at `thumbnail_time` of the clip's length, looked for again within the
// written length when the file is shorter than `requested`) and its streams
// and length. `duration` is the probed length, `requested` when ffmpeg told
// none. A failed thumbnail is a WARN and no path.
struct WrittenClip {
  std::optional<std::string> thumbnail_path;
  std::optional<MediaProbe> probe;
  double duration = 0;
};
WrittenClip written_clip_read(const std::filesystem::path& clip_path, std::string_view stem, double requested,
                              const std::function<double(double duration)>& thumbnail_time);

// Inserts the record and fills the row's picture and track facts from the
// probe. A failed insert is a WARN "auto-capture: clip insert failed: …".
Result<std::int64_t> clip_row_store(ClipStore& clips, const ClipRecord& record,
                                    const std::optional<MediaProbe>& probe);

// Stores the clip cut to `clip_path` (its stem names the thumbnail) and
// tells the interface. The stored duration and the markers follow the file
// written. Holds the clip store's lock for the insert with its row id and
// for the whole prune, never while ffmpeg runs. The clip just stored is
// never pruned, even when it alone is over the quota. A failed insert
// leaves the files on disk, sends nothing and is Failed. The steps' times
// go to the debug log.
ClipSaveOutcome clip_insert_and_prune(const shell::AppHandle& app, const std::filesystem::path& clip_path,
                                      std::string_view stem, double start, double duration,
                                      const HighlightWindow& window, std::string_view match_id,
                                      std::optional<std::uint32_t> hero_id, const std::optional<std::string>& game_mode,
                                      const std::optional<std::string>& match_mode, const Clock& clock,
                                      SaveSteps& steps);

}  // namespace qm::capture
