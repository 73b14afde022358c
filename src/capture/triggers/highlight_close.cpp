#include "capture/triggers/highlight_close.h"

#include <limits>
#include <utility>

#include "capture/triggers/clip_facts_build.h"

namespace qm::capture {
namespace {

bool has_ended(const HighlightWindow& window, double now) { return window.end <= now; }

// Individual clips whose end has passed, unless they lie inside a smart
// highlight that is still open (it may yet deduplicate them). The clips that
// stay are closed up in place, in order: most ticks close none, and then
// nothing moves.
std::vector<HighlightWindow> take_ready_individual(TriggerState& state, double now) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  if (state.pending_highlight) {
    lo = window_clip_start(*state.pending_highlight);
    hi = state.pending_highlight->end;
  }
  std::vector<HighlightWindow>& clips = state.individual_clips;
  std::vector<HighlightWindow> ready;
  auto kept = clips.begin();
  for (auto it = clips.begin(); it != clips.end(); ++it) {
    const bool covered = it->end <= hi && window_clip_start(*it) >= lo;
    if (!has_ended(*it, now) || covered) {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    } else {
      ready.push_back(std::move(*it));
    }
  }
  clips.erase(kept, clips.end());
  return ready;
}

}  // namespace

std::vector<HighlightWindow> highlight_windows_close(TriggerState& state, double now,
                                                     std::optional<std::uint32_t> hero_id,
                                                     std::span<const MatchEventRecord> timeline,
                                                     double min_clip_impact) {
  std::vector<HighlightWindow> ready;
  if (state.pending_highlight && has_ended(*state.pending_highlight, now)) {
    HighlightWindow window = std::move(*state.pending_highlight);
    state.pending_highlight.reset();
    clip_facts_build(window, hero_id, state.stat_ring);
    // A highlight the minimum impact will drop leaves its individual clips be.
    if (highlight_produces_clip(window, min_clip_impact))
      individual_clips_dedupe(state.individual_clips, window_clip_start(window), window.end);
    ready.push_back(std::move(window));
  }
  if (!state.individual_clips.empty()) {
    for (HighlightWindow& window : take_ready_individual(state, now)) {
      clip_facts_build(window, hero_id, state.stat_ring);
      ready.push_back(std::move(window));
    }
  }
  for (HighlightWindow& window : ready) window_context_events_attach(window, timeline);
  return ready;
}

}  // namespace qm::capture
