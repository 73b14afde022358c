#pragma once
// Turning a closed smart window into the facts its impact is scored on:
// counter differences across the window read from the stat ring, counts of
// the window's own events, who stood near at each kill and rejuv secure, the
// lowest health and the fight's context.
#include <cstdint>
#include <optional>

#include "capture/scoring/clip_facts.h"
#include "capture/triggers/highlight_window.h"
#include "capture/triggers/trigger_state.h"

namespace qm::capture {

// The facts of any window, smart or not; `hero_id` absent gives hero 0.
ClipFacts clip_facts_of(const HighlightWindow& window, std::optional<std::uint32_t> hero_id, const StatRing& ring);

// Scores a smart window in place (its `breakdown` and `score`); an individual
// clip is left as it is. The ring is only read.
void clip_facts_build(HighlightWindow& window, std::optional<std::uint32_t> hero_id, const StatRing& ring);

}  // namespace qm::capture
