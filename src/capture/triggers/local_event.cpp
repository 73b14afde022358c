/*
 * Turns one live event into armed clip windows: the run guard is asked first, then the preference
 * for the event's kind, and what passes may arm the smart highlight, an individual clip, both or
 * neither.
 */
#include "capture/triggers/local_event.h"

namespace qm::capture {

bool event_kind_captured(std::string_view kind, const store::HighlightPrefs& prefs) {
  if (kind == "kill") return prefs.captureKills;
  if (kind == "death") return prefs.captureDeaths;
  if (kind == "assist") return prefs.captureAssists;
  if (kind == "ult") return prefs.captureUlts;
  if (kind == "parry") return prefs.captureParries;
  return false;
}

void local_event_arm(TriggerState& state, std::string_view kind, double t, const store::HighlightPrefs& prefs) {
  // Stays ahead of the preference check because the call also counts the event, so the run stays
  // right for a kind that is switched off.
  if (!kind_run_allows(state.kind_runs, kind, t)) return;
  if (!event_kind_captured(kind, prefs)) return;
  if (prefs.smartHighlights) highlight_arm(state.pending_highlight, kind, t, prefs.preDuration, prefs.postDuration);
  if (prefs.individualClips)
    individual_clip_push(state.individual_clips, individual_window(kind, t, prefs.preDuration, prefs.postDuration));
}

}  // namespace qm::capture
