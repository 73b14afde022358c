#pragma once
// The closing pass of one tick: which open windows are ready to be saved.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/store/match_timeline.h"
#include "capture/triggers/trigger_state.h"

namespace qm::capture {

// Takes out, at recording-clock time `now`, the windows whose end has
// passed: the smart highlight first (scored, and deduplicating the
// individual clips it covers when it will become a clip), then the
// individual clips that no open smart highlight still covers, in order.
// Every ready window carries its context events from `timeline`. A time that
// is not a number closes nothing.
std::vector<HighlightWindow> highlight_windows_close(TriggerState& state, double now,
                                                     std::optional<std::uint32_t> hero_id,
                                                     std::span<const MatchEventRecord> timeline,
                                                     double min_clip_impact);

}  // namespace qm::capture
