#pragma once
// Turning a closed highlight window into a stored clip: the minimum-impact
// filter, a file of its own in the clips folder, a stream-copy cut out of
// the (possibly still growing) match recording once it holds the window,
// then the row, the quota and the interface's `clip_saved`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "capture/triggers/clip_save_outcome.h"
#include "capture/triggers/clip_saving.h"
#include "capture/triggers/highlight_window.h"
#include "capture/triggers/recording_reach.h"
#include "util/time.h"

namespace qm::capture {

// Blocks for the cut and the store work; holds no lock of its own. While
// the recording is `Growing`, the cut first waits (within `reach`) for the
// recording to have written the window's end; a clip that still comes out
// shorter than its window says so in a WARN. Skipped for an empty window and
// for a smart window under `minClipImpact` (0 when `saving` has no settings
// store; a "manual" trigger and an individual clip are never filtered);
// Failed when the cut or the insert fails (a failed cut leaves no file
// behind). Every outcome is logged.
ClipSaveOutcome highlight_clip_save(const ClipSaving& saving, const std::filesystem::path& recording,
                                    const HighlightWindow& window, std::string_view match_id,
                                    std::optional<std::uint32_t> hero_id, const std::optional<std::string>& game_mode,
                                    const std::optional<std::string>& match_mode,
                                    const Clock& clock = system_clock(),
                                    RecordingGrowth growth = RecordingGrowth::Finished, const ReachBounds& reach = {});

}  // namespace qm::capture
