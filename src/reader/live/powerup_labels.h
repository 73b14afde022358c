#pragma once
// Power-ups say nothing of what they gave; the game tells the player in a
// HUD message modifier at the moment of the pickup. A new power-up is
// labelled from the messages present on the tick it first shows up, and
// keeps that label for the rest of the attach.
#include <cstdint>
#include <string>
#include <vector>

#include "reader/core/reader_caches.h"
#include "reader/roster/live_snapshot.h"

namespace qm::reader {

// The HUD message texts among the views, in view order.
std::vector<std::string> hud_powerup_events(const std::vector<LiveModifier>& views);

// The ids of power-up views neither labelled nor seen before, in view order.
std::vector<std::uint32_t> hud_powerup_pickups(const std::vector<LiveModifier>& views, const PowerupLabels& labels,
                                               const PowerupSeen& seen);

// Labels the new power-ups from this tick's HUD texts, remembers those left
// unlabelled, and sets every power-up view's label that is known.
void powerup_labels_apply(std::vector<LiveModifier>& views, PowerupLabels& labels, PowerupSeen& seen);

}  // namespace qm::reader
