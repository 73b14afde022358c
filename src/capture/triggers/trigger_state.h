#pragma once
// The part of the auto-capture state that the triggers own: the stat ring
// with its burst latch and rejuv baseline, the same-kind runs, and the open
// highlight windows. It lives inside the auto-capture state, under that
// state's lock, and starts empty with every recording.
#include <deque>
#include <optional>
#include <vector>

#include "capture/triggers/highlight_window.h"
#include "capture/triggers/kind_run.h"
#include "capture/triggers/stat_sample.h"

namespace qm::capture {

// Oldest sample first; about one sample a second over the last 260 s.
using StatRing = std::deque<StatSample>;

struct TriggerState {
  StatRing stat_ring;
  std::optional<std::uint32_t> last_team_rejuv_count;
  bool burst_latched = false;
  KindRuns kind_runs;
  std::optional<HighlightWindow> pending_highlight;  // the open smart highlight
  std::vector<HighlightWindow> individual_clips;     // not yet handed to a save
};

}  // namespace qm::capture
