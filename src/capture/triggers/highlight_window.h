#pragma once
// A highlight window is one clip-to-be: a stretch of the match recording
// around one or more live events of the local player. Smart highlights merge
// a run of events into one scored clip; individual clips cover one event
// each. All times are recording-clock seconds.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "capture/store/event_marker.h"
#include "capture/store/match_timeline.h"
#include "capture/store/score_breakdown.h"

namespace qm::capture {

struct HighlightWindow {
  std::vector<ClipEventMarker> events;          // what armed or extended it, in arrival order
  std::vector<ClipEventMarker> context_events;  // other timeline events in range, set at close
  std::optional<ScoreBreakdown> breakdown;      // smart windows, once scored
  double anchor = 0;                            // time of the first event
  double end = 0;                               // where the clip ends
  double pre = 0;                               // pre-roll when the window opened
  std::int64_t score = 0;
  bool smart = false;
  bool operator==(const HighlightWindow&) const = default;
};

// A smart highlight never ends more than this long after its first event.
inline constexpr double kSmartHighlightMaxSpan = 180;

// Where the window's clip starts: max(0, anchor − pre).
double window_clip_start(const HighlightWindow& window);

// Opens the pending smart highlight at t, or extends it: its end follows the
// latest event by `post`, capped at anchor + 180 (the cap also when t + post
// is not a number).
void highlight_arm(std::optional<HighlightWindow>& pending, std::string_view kind, double t, double pre,
                   double post);

// A one-event window of its own, never scored.
HighlightWindow individual_window(std::string_view kind, double t, double pre, double post);
void individual_clip_push(std::vector<HighlightWindow>& clips, HighlightWindow window);

// Removes every individual clip lying wholly inside [clip_start, clip_end],
// order kept; returns how many went (and logs that count when any did).
std::size_t individual_clips_dedupe(std::vector<HighlightWindow>& clips, double clip_start, double clip_end);

// Whether a scored window becomes a clip at save: individual clips always
// do; a smart one when it holds a "manual" event or reaches the minimum
// impact. Only windows that become clips displace the individual ones.
bool highlight_produces_clip(const HighlightWindow& window, double min_clip_impact);

// Replaces the window's context events with the timeline entries inside its
// clip range, leaving out entries that repeat one of its own events (same
// kind, less than 0.05 s apart).
void window_context_events_attach(HighlightWindow& window, std::span<const MatchEventRecord> timeline);

}  // namespace qm::capture
