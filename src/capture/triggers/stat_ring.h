#pragma once
// The stat ring of the running recording: one sample a tick over the last
// 260 s, guarded against counters that stop belonging to the same pawn, and
// the damage-burst and rejuv-secure triggers it feeds.
#include <cstdint>
#include <optional>

#include "capture/triggers/trigger_state.h"
#include "store/highlight_prefs.h"

namespace qm::capture {

inline constexpr double kStatRingSpan = 260;  // seconds

// Hero damage dealt over the 30 s up to the newest sample (0 when empty).
std::int64_t stat_ring_recent_damage(const StatRing& ring);

// Whether the player was at the mid-boss in the 30 s before t.
bool stat_ring_recent_midboss(const StatRing& ring, double t);

// The damage a burst takes: 2000 at the start of the match, growing with the
// game clock to 5000 at 30 minutes. No clock (or one that is not a number)
// counts as the start.
double burst_threshold(std::optional<float> game_clock);

// Takes one tick's sample (its `time` is the recording clock now): the
// counter guards against the newest sample, append, trim, then the burst
// and rejuv triggers, which arm the pending smart highlight.
void stat_ring_push(TriggerState& state, const StatSample& sample, std::optional<float> game_clock,
                    const store::HighlightPrefs& prefs);

}  // namespace qm::capture
