#pragma once
// Arming windows for one live event of the local player ("kill", "death",
// "assist", "ult", "parry"), after the caller has put it on the match-event
// timeline.
#include <string_view>

#include "capture/triggers/trigger_state.h"
#include "store/highlight_prefs.h"

namespace qm::capture {

// Whether the preferences capture events of this kind at all; damage bursts,
// rejuv secures and the record key arm through `highlight_arm` only.
bool event_kind_captured(std::string_view kind, const store::HighlightPrefs& prefs);

// The same-kind run guard first (every event counts into its run), then, while
// the run allows and the kind is captured, the smart highlight and an
// individual clip as the preferences switch them.
void local_event_arm(TriggerState& state, std::string_view kind, double t, const store::HighlightPrefs& prefs);

}  // namespace qm::capture
