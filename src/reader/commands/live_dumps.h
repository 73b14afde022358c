#pragma once
// Two plain-text dumps for the developer console of what the live reader
// depends on: the modifiers of every player pawn, and the game's tracked
// stats entities with the id and value of each stat, of the attached game
// (the caller holds the reader's lock). Every failure is a line of the
// text, never an error.
#include <string>

#include "reader/core/reader_core.h"

namespace qm::reader {

// A tracked-stats vector longer than this is garbage: its entity gets its
// header and no stat lines. Of a sound one, at most kTrackedStatLinesMax
// lines are printed.
inline constexpr std::uint32_t kTrackedStatsMax = 512;
inline constexpr std::uint32_t kTrackedStatLinesMax = 64;

std::string dump_modifiers_text(Attached& game);
std::string dump_tracked_stats_text(Attached& game);

// What both answer without a game to read: "not attached: " and the
// reader's text for it.
std::string live_dumps_not_attached_text();

}  // namespace qm::reader
