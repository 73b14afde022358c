#pragma once
// What the modifiers on a player's hero say about the player's items: which
// are active right now (a timed modifier they applied is on the hero), how
// many stacks each has built up, and, when the game offers no stat-viewer
// values, the permanent stat pickups read from the modifiers' labels.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "buildlab/engine/modifier_accumulate.h"
#include "buildlab/engine/scale.h"
#include "reader/roster/live_snapshot.h"

namespace qm::buildlab {

struct LiveModifierState {
  std::unordered_set<std::string> timed_sources;
  std::unordered_map<std::string, std::int32_t> largest_stacks;  // by source class name
};

struct ItemLiveState {
  std::vector<std::int32_t> stack_counts;  // one per item position
  ItemPositions active_items;
};

LiveModifierState live_modifier_track(std::span<const reader::LiveModifier> modifiers);

ItemLiveState item_live_state(const ItemList& items, const LiveModifierState& live);

// "Permanent · +25 Bonus Health" → EMaxHealth +25, labelled "Pickup: Bonus
// Health"; in modifier order, and within a label in piece order.
std::vector<StatBonusEntry> pickup_bonuses_parse(std::span<const reader::LiveModifier> modifiers);

}  // namespace qm::buildlab
