/*
 * Builds the live record of one player from a controller in the game's memory, the pawn matched to
 * it and the roster records read earlier. Field offsets are looked up by name in the schema, some
 * with a fixed fallback; a value that cannot be read or is out of range becomes a neutral one
 * instead of failing the record. Identity and net worth come first, because they decide whether
 * the controller is a player at all and which pawn is his. Modifiers, abilities, position and
 * health then depend on that pawn, while counters, score and items come from the controller's own
 * data.
 */
#include "reader/live/controller_read.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "reader/live/player_modifiers.h"
#include "reader/roster/field_readers.h"
#include "reader/roster/hero_names.h"
#include "reader/roster/player_data.h"

namespace qm::reader {

namespace {

// A pointer read from the game below this value is treated as none.
constexpr std::uint64_t kPointerMin = 0x10001;
// The upper half of a 64-bit Steam id for an individual account in the public universe; such ids
// begin at 76561197960265728.
constexpr std::uint64_t kIndividualAccount = 0x01100001;
constexpr float kTimeMax = 1'000'000.0f;

// Holds references only, so it must not outlive the schema and memory it was made from. `at` gives
// nothing for a field the schema lacks, while `at_or` uses the fallback offset.
struct Reads {
  const SchemaIndex& schema;
  MemoryRead& memory;

  std::optional<std::uint64_t> at(std::string_view cls, std::string_view field, std::uint64_t object) const {
    auto offset = schema_field_offset(schema, cls, field);
    if (!offset) return std::nullopt;
    return object + *offset;
  }
  std::uint64_t at_or(std::string_view cls, std::string_view field, std::uint64_t object,
                      std::uint32_t fallback) const {
    return object + schema_field_offset(schema, cls, field).value_or(fallback);
  }
  std::optional<float> f32_at(std::uint64_t address) const {
    auto bits = memory.read_u32(address);
    return bits ? std::optional(std::bit_cast<float>(*bits)) : std::nullopt;
  }
};

// Bounds are compared as unsigned: a negative value is out of range.
std::int32_t bounded(std::optional<std::int32_t> value, std::uint32_t max) {
  // A value out of range becomes 0 and is not clamped: with a maximum of 400, both 401 and -1 give
  // 0.
  if (!value || static_cast<std::uint32_t>(*value) > max) return 0;
  return *value;
}

// Rejects NaN and infinity as well as negative or huge times, so what comes out can be used in
// arithmetic. An unreadable time looks the same as a time of 0.
float time_or_zero(std::optional<float> value) {
  return value && std::isfinite(*value) && *value >= 0 && *value <= kTimeMax ? *value : 0.0f;
}

std::string address_text(std::uint64_t address) { return fmt::format("{:#x}", address); }

// Every team number but 2 and 3, including 0 for an unread team, is shown as a spectator.
const char* team_name(std::int32_t team) {
  if (team == 2) return "Hidden King";
  if (team == 3) return "Archmother";
  return "Spectator";
}

// The pawn's link to the controller comes first; equal net worth is only a substitute when there
// is no link. A net worth of 0 is not used, since it does not tell players apart.
std::optional<std::size_t> matched_pawn(std::uint64_t controller, std::int32_t net_worth,
                                        const RosterReadRecords& records) {
  std::optional<std::size_t> index;
  if (auto found = records.pawn_by_controller.find(controller); found != records.pawn_by_controller.end())
    index = found->second;
  else if (net_worth > 0)
    if (auto by_worth = records.pawn_by_net_worth.find(net_worth); by_worth != records.pawn_by_net_worth.end())
      index = by_worth->second;
  // The index comes from a separate map, so it is checked before anyone uses it on `pawns`.
  if (index && *index >= records.pawns.size()) return std::nullopt;
  return index;
}

// Follows the pawn's pointer to its scene node and reads three floats there. One unreadable
// component discards the whole position, so old and new coordinates cannot mix; a non-finite one
// is zeroed alone.
std::array<float, 3> scene_position(const Reads& r, const PlayerFieldOffsets& fields, std::uint64_t pawn) {
  auto node = r.memory.read_u64(pawn + fields.scene_node.value_or(0x330));
  if (!node || *node < kPointerMin) return {};
  const std::uint64_t origin = *node + fields.abs_origin.value_or(0xC8);
  std::array<float, 3> pos{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto component = r.f32_at(origin + 4 * i);
    if (!component) return {};
    pos[i] = std::isfinite(*component) ? *component : 0.0f;
  }
  return pos;
}

void read_recent_damage(const Reads& r, const PlayerFieldOffsets& fields, const EntityList& entities,
                        std::uint64_t pawn, LivePlayer& player) {
  // The damage record lies inside the pawn, so its offset is added and no pointer is followed.
  const std::uint64_t damage = pawn + fields.damage_taken.value_or(0x1478);
  player.damaged_last = time_or_zero(r.f32_at(damage + fields.last_damage_time.value_or(8)));
  player.damaged_start = time_or_zero(r.f32_at(damage + fields.damage_start.value_or(12)));
  // A handle that matches no entity leaves `damaged_by_pawn` as it was, which is blank in a fresh
  // record.
  if (auto handle = r.memory.read_u32(damage + fields.damage_by.value_or(20)))
    if (const EntityEntry* entity = entity_at_handle(entities, *handle))
      player.damaged_by_pawn = address_text(entity->address);
}

// Has no fallback offset: a field missing from the schema reads as nothing, which `bounded` then
// turns into 0.
std::optional<std::int32_t> i32_at(MemoryRead& memory, std::uint64_t object, std::optional<std::uint32_t> offset) {
  if (!offset) return std::nullopt;
  auto value = memory.read_i32(object + *offset);
  return value ? std::optional(*value) : std::nullopt;
}

}  // namespace

// Reads the pawn's ability handles, resolves each to its entity and keeps those in slots 0 to 3
// with three usable times. The result is ordered by slot and has at most one ability for each, so
// it holds four at most.
std::vector<LiveAbility> pawn_abilities_read(const SchemaIndex& schema, MemoryRead& memory,
                                             const EntityList& entities, std::uint64_t pawn) {
  const Reads r{schema, memory};
  std::vector<LiveAbility> abilities;
  const std::uint64_t component = r.at_or("C_CitadelPlayerPawn", "m_CCitadelAbilityComponent", pawn, 0x14C8);
  auto vector_at = r.at("CCitadelAbilityComponent", "m_hAbilities", component);
  // The second field name is tried only when the schema does not know the first; with neither, the
  // list stays empty.
  if (!vector_at) vector_at = r.at("CCitadelAbilityComponent", "m_vecAbilities", component);
  if (!vector_at) return abilities;
  // A longer list is read up to the cap, and logged.
  const std::int32_t claimed = std::max(memory.read_i32(*vector_at).value_or(0), 0);
  (void)memory.count_within(caps::kAbilities, static_cast<std::uint32_t>(claimed));
  // The count comes from the game's memory and may be garbage while the list changes, so the cap
  // bounds the loop below. A negative count has already become 0.
  const std::int32_t count = std::min(claimed, static_cast<std::int32_t>(caps::kAbilities.max));
  // The vector has its count at the start and the pointer to its elements 8 bytes on; the elements
  // are 4-byte handles.
  const std::uint64_t elements = memory.read_u64(*vector_at + 8).value_or(0);
  if (count == 0 || elements < kPointerMin) return abilities;
  for (std::int32_t i = 0; i < count; ++i) {
    auto handle = memory.read_u32(elements + 4 * static_cast<std::uint64_t>(i));
    // A bad handle, entity or slot skips that entry only; the other abilities are still read.
    if (!handle) continue;
    auto entity = entity_by_handle(entities, *handle);
    if (!entity) continue;
    auto slot = memory.read_u8(r.at_or("C_CitadelBaseAbility", "m_eAbilitySlot", entity->address, 0x778));
    if (!slot || *slot > 3) continue;
    float times[3];
    const std::pair<std::string_view, std::uint32_t> fields[] = {
        {"m_flCooldownStart", 0x764}, {"m_flCooldownEnd", 0x768}, {"m_flCastCompletedTime", 0x76C}};
    // One unusable time drops the whole ability, so `times` is completely filled whenever it is
    // read below.
    bool usable = true;
    for (std::size_t k = 0; k < 3 && usable; ++k) {
      auto value = r.f32_at(r.at_or("C_CitadelBaseAbility", fields[k].first, entity->address, fields[k].second));
      usable = value && std::isfinite(*value) && *value >= 0 && *value <= kTimeMax;
      if (usable) times[k] = *value;
    }
    if (!usable) continue;
    abilities.push_back({*slot, *entity->class_name, times[0], times[1], times[2]});
  }
  // Stable sorting keeps list order within a slot, and `unique` keeps the first: slots 3, 0, 3
  // become 0 and the earlier 3. Without the sort, `unique` would miss repeats that are not
  // adjacent.
  std::ranges::stable_sort(abilities, {}, &LiveAbility::slot);
  auto [first, last] = std::ranges::unique(abilities, {}, &LiveAbility::slot);
  abilities.erase(first, last);
  return abilities;
}

// Collects the name lookups in one place, so a caller reading many controllers can do them once
// and pass the result to `controller_read_into`. A field the schema lacks stays empty; the code
// that reads it decides between a fallback and no value. The offsets belong to this schema and
// must be made again for another.
PlayerFieldOffsets player_field_offsets(const SchemaIndex& schema) {
  auto controller = [&](std::string_view field) {
    return schema_field_offset(schema, "CCitadelPlayerController", field);
  };
  auto data = [&](std::string_view field) { return schema_field_offset(schema, "PlayerDataGlobal_t", field); };
  auto damage = [&](std::string_view field) { return schema_field_offset(schema, "CCitadelRecentDamage", field); };
  return {
      .player_data = controller("m_PlayerDataGlobal"),
      .steam_id = controller("m_steamID"),
      .team = controller("m_iTeamNum"),
      .is_local = controller("m_bIsLocalPlayerController"),
      .name = controller("m_iszPlayerName"),
      .lobby_slot = controller("m_unLobbyPlayerSlot"),
      .hero_id = data("m_nHeroID"),
      .level = data("m_iLevel"),
      .net_worth = data("m_iGoldNetWorth"),
      .kills = data("m_iPlayerKills"),
      .deaths = data("m_iDeaths"),
      .assists = data("m_iPlayerAssists"),
      .last_hits = data("m_iLastHits"),
      .denies = data("m_iDenies"),
      .hero_damage = data("m_iHeroDamage"),
      .objective_damage = data("m_iObjectiveDamage"),
      .healing = data("m_iHeroHealing"),
      .counter_abilities = data("m_vecBonusCounterAbilities"),
      .counter_values = data("m_vecBonusCounterValues"),
      .counter_modifiers = data("m_vecBonusCounterModifiers"),
      .modifier_counter_values = data("m_vecModifierBonusCounterValues"),
      .upgrades = data("m_vecUpgrades"),
      .scene_node = schema_field_offset(schema, "C_CitadelPlayerPawn", "m_pGameSceneNode"),
      .abs_origin = schema_field_offset(schema, "CGameSceneNode", "m_vecAbsOrigin"),
      .damage_taken = schema_field_offset(schema, "C_CitadelPlayerPawn", "m_sPlayerDamageTaken"),
      .last_damage_time = damage("m_flLastDamageTime"),
      .damage_start = damage("m_flStartTime"),
      .damage_by = damage("m_hPlayerEntToStore"),
  };
}

// Looks up every offset on each call, which suits a single controller; for a whole roster,
// `controller_read_into` takes offsets made beforehand.
std::optional<LivePlayer> controller_read(Attached& game, MemoryRead& memory, const EntityList& entities,
                                          std::uint64_t controller, const RosterReadRecords& records) {
  LivePlayer player;
  if (!controller_read_into(game, memory, entities, controller, records, player_field_offsets(game.schema), player))
    return std::nullopt;
  return player;
}

// Fills `player` and returns true, or returns false for a controller with no sign of a player. The
// record is reset before that is known, so after false its earlier content is gone.
bool controller_read_into(Attached& game, MemoryRead& memory, const EntityList& entities,
                          std::uint64_t controller, const RosterReadRecords& records,
                          const PlayerFieldOffsets& fields, LivePlayer& player) {
  const SchemaIndex& schema = game.schema;
  const Reads r{schema, memory};
  // The player data is a block inside the controller; score, counters and items are all read
  // relative to it.
  const std::uint64_t data = controller + fields.player_data.value_or(0x8F0);

  // A player's record as new: its modifier list is shared with the
  // documents that showed it, and the modifier read hands it the list again.
  player = LivePlayer{};
  player.hero_id = bounded(i32_at(memory, data, fields.hero_id), 400);
  player.level = bounded(i32_at(memory, data, fields.level), 100);
  player.net_worth = bounded(i32_at(memory, data, fields.net_worth), 2'000'000);
  // The id is kept only when its upper half marks an individual account, so bots and stray memory
  // leave it blank.
  if (auto steam = memory.read_u64(controller + fields.steam_id.value_or(0x778));
      steam && (*steam >> 32) == kIndividualAccount)
    player.steam_id = std::to_string(*steam);
  // One sign is enough: a player without a valid id still counts when the hero, level or net worth
  // is set.
  if (player.steam_id.empty() && player.hero_id == 0 && player.level == 0 && player.net_worth == 0) return false;

  // Needs the net worth read above, as it may be the only way to the pawn.
  const auto pawn_index = matched_pawn(controller, player.net_worth, records);
  // Points into `records`, which must stay unchanged until the read is done.
  const PawnSummary* pawn = pawn_index ? &records.pawns[*pawn_index] : nullptr;
  // The pawn's team is preferred, but 0 counts as unset and falls back to the controller's.
  player.team = pawn && pawn->team != 0 ? pawn->team : i32_at(memory, controller, fields.team).value_or(0);
  // -1 stands for no known slot; the slot is also the key for `tracked` further down.
  player.slot = controller_lobby_slot_at(memory, controller, fields.lobby_slot).value_or(-1);
  // No fallback offset here: without the schema field the flag keeps its default, and the
  // local-only reads below follow that flag.
  if (fields.is_local) player.is_local = memory.read_u8(controller + *fields.is_local).value_or(0) != 0;

  if (pawn) {
    // Team, slot and the local flag must be set before this call, as the first and last are handed
    // over. Full modifier details are asked for the local player, or for everyone when the records
    // say so.
    const PlayerModifiers mods = player_modifiers_read(
        game, memory, entities,
        {pawn->pawn, player.team, player.is_local, records.local_pawn, records.max_sim_time, records.slot_by_pawn,
         records.slot_identity, player.is_local || records.all_modifier_details},
        player.modifiers);
    player.weapon_power = mods.weapon_power;
    player.armor_power = mods.armor_power;
    player.tech_power = mods.tech_power;
    player.parried_by_local = mods.parried_by_local;
  } else {
    player.modifiers.clear();
  }

  if (player.is_local) {
    // -1 marks an ultimate that was not read, because 0 is a valid time. Only the local player's
    // record is marked and filled this way.
    player.ult_cooldown_start = player.ult_cooldown_end = player.ult_cast_completed = -1.0f;
    if (pawn) player.abilities = pawn_abilities_read(schema, memory, entities, pawn->pawn);
    // The ultimate is the ability in slot 3; it is absent when there is no pawn or its times were
    // unusable, and the -1 values then remain.
    auto ult = std::ranges::find(player.abilities, 3, &LiveAbility::slot);
    if (ult != player.abilities.end()) {
      player.ult_cooldown_start = ult->cooldown_start;
      player.ult_cooldown_end = ult->cooldown_end;
      player.ult_cast_completed = ult->cast_completed;
    }
  }

  // Without a pawn, the position, address, health and build keep the defaults of a fresh record.
  if (pawn) {
    player.pos = scene_position(r, fields, pawn->pawn);
    player.pawn_addr = address_text(pawn->pawn);
    read_recent_damage(r, fields, entities, pawn->pawn, player);
    player.health = pawn->health;
    player.max_health = pawn->max_health;
    player.hero_build_id = pawn->hero_build_id;
  }
  // Must come after the pawn's health has been copied.
  player.alive = player.health > 0;

  const StringTokenMap& tokens = game.token_map;
  // Each counter list pairs two parallel vectors of the player data. Ability counters come first
  // and modifier counters are appended after them.
  player.counters = player_data_pairs_at(tokens, memory, data, fields.counter_abilities, fields.counter_values);
  auto modifier_counters =
      player_data_pairs_at(tokens, memory, data, fields.counter_modifiers, fields.modifier_counter_values);
  player.counters.insert(player.counters.end(), modifier_counters.begin(), modifier_counters.end());

  // Uses the team settled above, so name and number agree even when the team came from the pawn.
  player.team_name = team_name(player.team);
  // The name is stored in the controller itself, not behind a pointer; at most 128 is passed as
  // its length, and a failed read gives an empty name.
  if (fields.name) player.name = inline_text_read(memory, controller + *fields.name, 128).value_or("");
  player.hero_name = hero_display_name(player.hero_id);
  player.display_hero_id = player.hero_id;

  // The limits are plausibility bounds: a score beyond its limit shows as 0, not as the limit.
  player.kills = bounded(i32_at(memory, data, fields.kills), 10'000);
  player.deaths = bounded(i32_at(memory, data, fields.deaths), 10'000);
  player.assists = bounded(i32_at(memory, data, fields.assists), 10'000);
  player.last_hits = bounded(i32_at(memory, data, fields.last_hits), 100'000);
  player.denies = bounded(i32_at(memory, data, fields.denies), 100'000);
  player.hero_damage = bounded(i32_at(memory, data, fields.hero_damage), 100'000'000);
  player.object_damage = bounded(i32_at(memory, data, fields.objective_damage), 100'000'000);
  player.healing = bounded(i32_at(memory, data, fields.healing), 100'000'000);

  // A slot without a tracked entry leaves `tracked` at its default.
  if (auto tracked = records.tracked_by_slot.find(player.slot); tracked != records.tracked_by_slot.end())
    player.tracked = tracked->second;
  player.items = player_data_items_at(tokens, memory, data, fields.upgrades);
  return true;
}

}  // namespace qm::reader
