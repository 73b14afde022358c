#pragma once
// The local player in a players array, of a backend match reply or of
// match metadata alike, and what both make of the player's items.
#include <cstdint>

#include "util/json.h"

namespace qm::matches {

// The first element of `players` whose `account_id` reads as `account`;
// nothing when `players` is no array or holds no such player.
const Json* match_player_by_account(const Json* players, std::int64_t account);

// The `item_id` of each entry of the player's `items`, in order, without
// the items sold during the match (a `sold_time_s` that reads as non-zero)
// and entries without a readable id.
Json match_player_final_items(const Json& player);

}  // namespace qm::matches
