#pragma once
// The live state document of the running game: what the reader saw in one
// tick, as plain values. The order of each record's members is the key
// order of its JSON form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/modifiers/modifier_field.h"
#include "reader/roster/shared_list.h"

namespace qm::reader {

struct NamedValue {
  std::string name;
  std::int32_t value = 0;
  bool operator==(const NamedValue&) const = default;
};

struct LiveItem {
  std::uint32_t token = 0;
  std::string name;
  bool operator==(const LiveItem&) const = default;
};

struct LiveAbility {
  std::int32_t slot = 0;
  std::string class_name;  // the JSON key is "class"
  float cooldown_start = 0;
  float cooldown_end = 0;
  float cast_completed = 0;
  bool operator==(const LiveAbility&) const = default;
};

struct LiveModifier {
  std::int32_t id = 0;
  std::string name;
  std::string source;
  std::uint32_t source_token = 0;
  std::string ability;
  std::int32_t caster_slot = -1;
  std::string caster_name;
  std::int32_t caster_team = 0;
  std::string relation;  // "self", "ally", "enemy", "npc" or "system"
  // Signed, as the game keeps them: an unlimited maximum is -1.
  std::int16_t stacks = 0;
  std::int16_t max_stacks = 0;
  float duration = 0;
  std::optional<float> remaining;
  bool disabled = false;
  std::string label;
  std::vector<ModifierField> fields;
  bool operator==(const LiveModifier&) const = default;
};

struct LivePlayer {
  std::int32_t slot = -1;
  std::int32_t team = 0;
  std::string team_name;
  std::string name;
  std::string steam_id;
  std::int32_t hero_id = 0;
  std::string hero_name;
  std::int32_t display_hero_id = 0;
  std::uint32_t hero_build_id = 0;
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t assists = 0;
  std::int32_t last_hits = 0;
  std::int32_t denies = 0;
  std::int32_t level = 0;
  std::int32_t net_worth = 0;
  std::int32_t hero_damage = 0;
  std::int32_t object_damage = 0;
  std::int32_t healing = 0;
  bool alive = false;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  bool is_local = false;
  float weapon_power = 0;
  float armor_power = 0;
  float tech_power = 0;
  std::string pawn_addr;
  std::string damaged_by_pawn;
  float damaged_start = 0;
  float damaged_last = 0;
  std::array<float, 3> pos{};
  // Shared from tick to tick while the pawn's modifiers stay as they were.
  SharedList<LiveModifier> modifiers;
  std::vector<NamedValue> counters;
  std::vector<NamedValue> tracked;
  std::vector<LiveItem> items;
  float ult_cooldown_start = 0;
  float ult_cooldown_end = 0;
  float ult_cast_completed = 0;
  std::vector<LiveAbility> abilities;
  float parried_by_local = 0;
  bool operator==(const LivePlayer&) const = default;
};

struct BrawlScore {
  std::int32_t team2 = 0;
  std::int32_t team3 = 0;
  bool operator==(const BrawlScore&) const = default;
};

struct MatchState {
  std::string match_id;  // decimal; "0" with game rules but no id; empty without game rules
  std::string game_phase;
  std::string game_mode;
  std::string match_mode;
  std::optional<float> clock;
  bool paused = false;
  std::optional<BrawlScore> brawl_score;
  std::int32_t midboss_kill_count = 0;
  std::int32_t amber_rejuv_count = 0;
  std::int32_t sapphire_rejuv_count = 0;
  bool operator==(const MatchState&) const = default;
};

// A lane boss.
struct LiveWalker {
  std::int32_t team = 0;
  std::int32_t lane = 0;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  bool operator==(const LiveWalker&) const = default;
};

struct LiveSnapshot {
  std::uint32_t v = 1;
  std::uint64_t seq = 0;  // the tick that produced it; 0 when none stamped it
  bool attached = false;
  bool in_match = false;
  MatchState match_state;
  std::vector<LivePlayer> players;
  std::vector<LiveWalker> walkers;
  std::optional<std::string> note;  // why there are no players, or why nothing could be read
  bool spectating = false;
  bool operator==(const LiveSnapshot&) const = default;
};

}  // namespace qm::reader
