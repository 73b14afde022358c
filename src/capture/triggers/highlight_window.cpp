/*
 * Builds highlight windows and answers questions about their range. A smart window is opened by
 * its first event and stretched by later ones, while an individual window is fixed when made.
 * Coverage and context checks both measure from the clamped clip start, so they agree with the
 * range that is cut.
 */
#include "capture/triggers/highlight_window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "capture/triggers/triggers_log.h"

namespace qm::capture {

double window_clip_start(const HighlightWindow& window) {
  const double start = window.anchor - window.pre;
  // An event at 5 s with a pre-roll of 10 s starts at 0; a start that is not a number also gives
  // 0.
  return start > 0 ? start : 0;
}

void highlight_arm(std::optional<HighlightWindow>& pending, std::string_view kind, double t, double pre,
                   double post) {
  if (!pending) {
    pending = HighlightWindow{.events = {{std::string(kind), t}}, .anchor = t, .end = t + post, .pre = pre,
                              .smart = true};
    return;
  }
  // The cap counts from the first event, not the latest. With an anchor of 100 and a post of 10,
  // an event at 275 would end at 285 but is held to 280. The pre-roll of the opening event stays
  // in force.
  const double cap = pending->anchor + kSmartHighlightMaxSpan;
  const double follow = t + post;
  pending->end = std::isnan(follow) ? cap : std::min(cap, follow);
  pending->events.push_back({std::string(kind), t});
}

HighlightWindow individual_window(std::string_view kind, double t, double pre, double post) {
  return {.events = {{std::string(kind), t}}, .anchor = t, .end = t + post, .pre = pre, .smart = false};
}

void individual_clip_push(std::vector<HighlightWindow>& clips, HighlightWindow window) {
  clips.push_back(std::move(window));
}

std::size_t individual_clips_dedupe(std::vector<HighlightWindow>& clips, double clip_start, double clip_end) {
  const auto removed = std::erase_if(clips, [&](const HighlightWindow& w) {
    // Both bounds are inclusive. Against a highlight from 90 to 130, a clip from 95 to 110 goes,
    // while one from 85 to 100 stays.
    return window_clip_start(w) >= clip_start && w.end <= clip_end;
  });
  if (removed > 0)
    log::info(kTriggersTarget, "auto-capture: deduped {} individual clip(s) fully covered by the saved highlight",
              removed);
  return removed;
}

bool highlight_produces_clip(const HighlightWindow& window, double min_clip_impact) {
  if (!window.smart) return true;
  const bool manual = std::ranges::any_of(window.events, [](const ClipEventMarker& e) { return e.type == "manual"; });
  return manual || static_cast<double>(window.score) >= min_clip_impact;
}

void window_context_events_attach(HighlightWindow& window, std::span<const MatchEventRecord> timeline) {
  const double from = window_clip_start(window);
  const double to = window.end;
  std::vector<ClipEventMarker> context;
  for (const MatchEventRecord& entry : timeline) {
    const double u = static_cast<double>(entry.offset_ms) / 1000.0;
    if (!(from <= u && u <= to)) continue;
    // An entry at 12500 ms becomes 12.5 s and repeats an own event of the same kind at 12.48 s; a
    // different kind at that moment is kept.
    const bool repeats_own = std::ranges::any_of(window.events, [&](const ClipEventMarker& own) {
      return own.type == entry.kind && std::abs(own.timestamp - u) < 0.05;
    });
    if (!repeats_own) context.push_back({entry.kind, u});
  }
  window.context_events = std::move(context);
}

}  // namespace qm::capture
