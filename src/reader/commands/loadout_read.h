#pragma once
// One player's loadout as the developer console shows it: the lobby slot,
// the hero, the items bought in the game's order and the item in hand. The
// caller holds the reader's lock. Nothing here fails: no game, no entity
// system, a failed walk or no such player is an object with `error` and
// the slot asked for, and a field the schema lacks gives its default.
#include <cstdint>

#include "reader/core/game_reader.h"
#include "util/json.h"

namespace qm::reader {

// Hero ids outside 1 to 400 are no hero.
inline constexpr std::int32_t kHeroIdMax = 400;

// {"slot", "hero_id", "hero_name", "items": [{"token", "name"}], "held_item"}
// of the player in lobby slot `slot`, or of the local player for a
// negative slot.
Json player_loadout_read(ReaderState& reader, std::int32_t slot);

}  // namespace qm::reader
