#pragma once
// One player's loadout as the developer console shows it: the lobby slot,
// the hero, the items bought in the game's order and the item in hand, of
// the attached game (the caller holds the reader's lock). Nothing here
// fails: no process, no entity system, a failed walk or no such player is
// an object with `error` and the slot asked for, and a field the schema
// lacks gives its default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/core/reader_core.h"
#include "util/record_table.h"

namespace qm::reader {

// Hero ids outside 1 to 400 are no hero.
inline constexpr std::int32_t kHeroIdMax = 400;

struct LoadoutItem {
  std::uint32_t token = 0;
  std::string name;
};
const record::Codec& codec_for(record::Tag<LoadoutItem>);

// {"slot", "hero_id", "hero_name", "items", "held_item"} (null when the hand
// is empty), or {"error", "slot"} with the slot asked for.
struct PlayerLoadout {
  std::optional<std::string> error;
  std::int32_t slot = 0;
  std::optional<std::int32_t> hero_id;
  std::optional<std::string> hero_name;
  std::optional<std::vector<LoadoutItem>> items;
  std::optional<std::optional<std::string>> held_item;
};
const record::Codec& codec_for(record::Tag<PlayerLoadout>);

// The player in lobby slot `slot`, or the local player for a negative slot.
PlayerLoadout player_loadout_read(Attached& game, std::int32_t slot);

// What the command answers for `slot` without a game: the error "not
// attached", as for a game without a process.
PlayerLoadout player_loadout_not_attached(std::int32_t slot);

}  // namespace qm::reader
