#pragma once
// A game where the user has opened owed matches in the match history: one
// resident MatchInfo object (the scoreboard) per owed match of the scene,
// with ten players each, laid out at the game's own field offsets. The
// matches' metadata messages sit in the metadata cache, which a test writes
// into its own data folder.
#include <array>
#include <cstdint>

#include "fake_game/layout.h"
#include "fake_game/scan_objects.h"
#include "reader/memory_scans/salts_scene.h"

namespace qm::ingest::testing {

inline constexpr std::array<std::uint64_t, 3> kResidentMatches = {41'600'001, 41'600'002, 41'600'003};
// Owed as well, but never opened in the game.
inline constexpr std::uint64_t kAbsentMatch = 41'600'009;

inline fake_game::Layout build_paste_watch_scene() {
  const fake_game::PlayerOffsets offsets = reader::player_offsets();
  const std::uint32_t heroes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  fake_game::Layout layout;
  for (std::uint64_t match_id : kResidentMatches)
    fake_game::match_info_place(layout, {.match_id = match_id, .players = fake_game::match_players(heroes)}, offsets);
  return layout;
}

}  // namespace qm::ingest::testing
