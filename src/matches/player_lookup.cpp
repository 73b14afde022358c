/*
 * Searches a players array by account and collects the ids of unsold items, reading integers
 * tolerantly so that ids given as text or as numbers compare alike.
 */
#include "matches/player_lookup.h"

#include "matches/record_json.h"

namespace qm::matches {

// The result points into `players` and is valid only while that array stays unchanged.
const Json* match_player_by_account(const Json* players, std::int64_t account) {
  if (!players || !players->is_array()) return nullptr;
  for (const Json& player : *players)
    if (json_integer_id(json_member(player, "account_id")) == account) return &player;
  return nullptr;
}

Json match_player_final_items(const Json& player) {
  Json items = Json::array();
  const Json* list = json_member(player, "items");
  if (!list || !list->is_array()) return items;
  for (const Json& item : *list) {
    // A sale time of 0, or one that cannot be read, leaves the item in.
    auto sold = json_integer_id(json_member(item, "sold_time_s"));
    if (sold && *sold != 0) continue;
    if (auto id = json_integer_id(json_member(item, "item_id"))) items.push_back(*id);
  }
  return items;
}

}  // namespace qm::matches
