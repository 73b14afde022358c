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

constexpr std::uint64_t kPointerMin = 0x10001;
constexpr std::uint64_t kIndividualAccount = 0x01100001;
constexpr float kTimeMax = 1'000'000.0f;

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
  std::optional<std::int32_t> i32(std::string_view cls, std::string_view field, std::uint64_t object) const {
    auto address = at(cls, field, object);
    if (!address) return std::nullopt;
    auto value = memory.read_i32(*address);
    return value ? std::optional(*value) : std::nullopt;
  }
  std::optional<float> f32_at(std::uint64_t address) const {
    auto bits = memory.read_u32(address);
    return bits ? std::optional(std::bit_cast<float>(*bits)) : std::nullopt;
  }
};

// Bounds are compared as unsigned: a negative value is out of range.
std::int32_t bounded(std::optional<std::int32_t> value, std::uint32_t max) {
  if (!value || static_cast<std::uint32_t>(*value) > max) return 0;
  return *value;
}

float time_or_zero(std::optional<float> value) {
  return value && std::isfinite(*value) && *value >= 0 && *value <= kTimeMax ? *value : 0.0f;
}

std::string address_text(std::uint64_t address) { return fmt::format("{:#x}", address); }

const char* team_name(std::int32_t team) {
  if (team == 2) return "Hidden King";
  if (team == 3) return "Archmother";
  return "Spectator";
}

std::optional<std::size_t> matched_pawn(std::uint64_t controller, std::int32_t net_worth,
                                        const RosterReadRecords& records) {
  std::optional<std::size_t> index;
  if (auto found = records.pawn_by_controller.find(controller); found != records.pawn_by_controller.end())
    index = found->second;
  else if (net_worth > 0)
    if (auto by_worth = records.pawn_by_net_worth.find(net_worth); by_worth != records.pawn_by_net_worth.end())
      index = by_worth->second;
  if (index && *index >= records.pawns.size()) return std::nullopt;
  return index;
}

std::array<float, 3> scene_position(const Reads& r, std::uint64_t pawn) {
  auto node = r.memory.read_u64(r.at_or("C_CitadelPlayerPawn", "m_pGameSceneNode", pawn, 0x330));
  if (!node || *node < kPointerMin) return {};
  const std::uint64_t origin = r.at_or("CGameSceneNode", "m_vecAbsOrigin", *node, 0xC8);
  std::array<float, 3> pos{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto component = r.f32_at(origin + 4 * i);
    if (!component) return {};
    pos[i] = std::isfinite(*component) ? *component : 0.0f;
  }
  return pos;
}

void read_recent_damage(const Reads& r, const EntityList& entities, std::uint64_t pawn, LivePlayer& player) {
  const std::uint64_t damage = r.at_or("C_CitadelPlayerPawn", "m_sPlayerDamageTaken", pawn, 0x1478);
  player.damaged_last = time_or_zero(r.f32_at(r.at_or("CCitadelRecentDamage", "m_flLastDamageTime", damage, 8)));
  player.damaged_start = time_or_zero(r.f32_at(r.at_or("CCitadelRecentDamage", "m_flStartTime", damage, 12)));
  if (auto handle = r.memory.read_u32(r.at_or("CCitadelRecentDamage", "m_hPlayerEntToStore", damage, 20)))
    if (auto entity = entity_by_handle(entities, *handle)) player.damaged_by_pawn = address_text(entity->address);
}

}  // namespace

std::vector<LiveAbility> pawn_abilities_read(const SchemaIndex& schema, MemoryRead& memory,
                                             const EntityList& entities, std::uint64_t pawn) {
  const Reads r{schema, memory};
  std::vector<LiveAbility> abilities;
  const std::uint64_t component = r.at_or("C_CitadelPlayerPawn", "m_CCitadelAbilityComponent", pawn, 0x14C8);
  auto vector_at = r.at("CCitadelAbilityComponent", "m_hAbilities", component);
  if (!vector_at) vector_at = r.at("CCitadelAbilityComponent", "m_vecAbilities", component);
  if (!vector_at) return abilities;
  // A longer list is read up to the cap, and logged.
  const std::int32_t claimed = std::max(memory.read_i32(*vector_at).value_or(0), 0);
  (void)memory.count_within(caps::kAbilities, static_cast<std::uint32_t>(claimed));
  const std::int32_t count = std::min(claimed, static_cast<std::int32_t>(caps::kAbilities.max));
  const std::uint64_t elements = memory.read_u64(*vector_at + 8).value_or(0);
  if (count == 0 || elements < kPointerMin) return abilities;
  for (std::int32_t i = 0; i < count; ++i) {
    auto handle = memory.read_u32(elements + 4 * static_cast<std::uint64_t>(i));
    if (!handle) continue;
    auto entity = entity_by_handle(entities, *handle);
    if (!entity) continue;
    auto slot = memory.read_u8(r.at_or("C_CitadelBaseAbility", "m_eAbilitySlot", entity->address, 0x778));
    if (!slot || *slot > 3) continue;
    float times[3];
    const std::pair<std::string_view, std::uint32_t> fields[] = {
        {"m_flCooldownStart", 0x764}, {"m_flCooldownEnd", 0x768}, {"m_flCastCompletedTime", 0x76C}};
    bool usable = true;
    for (std::size_t k = 0; k < 3 && usable; ++k) {
      auto value = r.f32_at(r.at_or("C_CitadelBaseAbility", fields[k].first, entity->address, fields[k].second));
      usable = value && std::isfinite(*value) && *value >= 0 && *value <= kTimeMax;
      if (usable) times[k] = *value;
    }
    if (!usable) continue;
    abilities.push_back({*slot, *entity->class_name, times[0], times[1], times[2]});
  }
  std::ranges::stable_sort(abilities, {}, &LiveAbility::slot);
  auto [first, last] = std::ranges::unique(abilities, {}, &LiveAbility::slot);
  abilities.erase(first, last);
  return abilities;
}

std::optional<LivePlayer> controller_read(ReaderState& reader, MemoryRead& memory, const EntityList& entities,
                                          std::uint64_t controller, const RosterReadRecords& records) {
  const SchemaIndex& schema = reader.schema();
  const Reads r{schema, memory};
  constexpr std::string_view kController = "CCitadelPlayerController", kData = "PlayerDataGlobal_t";
  const std::uint64_t data = r.at_or(kController, "m_PlayerDataGlobal", controller, 0x8F0);

  LivePlayer player;
  player.hero_id = bounded(r.i32(kData, "m_nHeroID", data), 400);
  player.level = bounded(r.i32(kData, "m_iLevel", data), 100);
  player.net_worth = bounded(r.i32(kData, "m_iGoldNetWorth", data), 2'000'000);
  if (auto steam = memory.read_u64(r.at_or(kController, "m_steamID", controller, 0x778));
      steam && (*steam >> 32) == kIndividualAccount)
    player.steam_id = std::to_string(*steam);
  if (player.steam_id.empty() && player.hero_id == 0 && player.level == 0 && player.net_worth == 0)
    return std::nullopt;

  const auto pawn_index = matched_pawn(controller, player.net_worth, records);
  const PawnSummary* pawn = pawn_index ? &records.pawns[*pawn_index] : nullptr;
  player.team = pawn && pawn->team != 0 ? pawn->team : r.i32(kController, "m_iTeamNum", controller).value_or(0);
  player.slot = controller_lobby_slot(schema, memory, controller).value_or(-1);
  if (auto local = r.at(kController, "m_bIsLocalPlayerController", controller))
    player.is_local = memory.read_u8(*local).value_or(0) != 0;

  if (pawn) {
    PlayerModifiers mods = player_modifiers_read(
        reader, memory, entities,
        {pawn->pawn, player.team, player.is_local, records.local_pawn, records.max_sim_time, records.slot_by_pawn,
         records.slot_identity});
    player.weapon_power = mods.weapon_power;
    player.armor_power = mods.armor_power;
    player.tech_power = mods.tech_power;
    player.parried_by_local = mods.parried_by_local;
    player.modifiers = std::move(mods.modifiers);
  }

  if (player.is_local) {
    player.ult_cooldown_start = player.ult_cooldown_end = player.ult_cast_completed = -1.0f;
    if (pawn) player.abilities = pawn_abilities_read(schema, memory, entities, pawn->pawn);
    auto ult = std::ranges::find(player.abilities, 3, &LiveAbility::slot);
    if (ult != player.abilities.end()) {
      player.ult_cooldown_start = ult->cooldown_start;
      player.ult_cooldown_end = ult->cooldown_end;
      player.ult_cast_completed = ult->cast_completed;
    }
  }

  if (pawn) {
    player.pos = scene_position(r, pawn->pawn);
    player.pawn_addr = address_text(pawn->pawn);
    read_recent_damage(r, entities, pawn->pawn, player);
    player.health = pawn->health;
    player.max_health = pawn->max_health;
    player.hero_build_id = pawn->hero_build_id;
  }
  player.alive = player.health > 0;

  player.counters = player_data_vectors_read(schema, reader.token_map(), memory, data, "m_vecBonusCounterAbilities",
                                             "m_vecBonusCounterValues");
  auto modifier_counters = player_data_vectors_read(schema, reader.token_map(), memory, data,
                                                    "m_vecBonusCounterModifiers", "m_vecModifierBonusCounterValues");
  player.counters.insert(player.counters.end(), modifier_counters.begin(), modifier_counters.end());

  player.team_name = team_name(player.team);
  player.name = schema_string_field_read(schema, memory, kController, controller, "m_iszPlayerName", 128).value_or("");
  player.hero_name = hero_display_name(player.hero_id);
  player.display_hero_id = player.hero_id;

  player.kills = bounded(r.i32(kData, "m_iPlayerKills", data), 10'000);
  player.deaths = bounded(r.i32(kData, "m_iDeaths", data), 10'000);
  player.assists = bounded(r.i32(kData, "m_iPlayerAssists", data), 10'000);
  player.last_hits = bounded(r.i32(kData, "m_iLastHits", data), 100'000);
  player.denies = bounded(r.i32(kData, "m_iDenies", data), 100'000);
  player.hero_damage = bounded(r.i32(kData, "m_iHeroDamage", data), 100'000'000);
  player.object_damage = bounded(r.i32(kData, "m_iObjectiveDamage", data), 100'000'000);
  player.healing = bounded(r.i32(kData, "m_iHeroHealing", data), 100'000'000);

  if (auto tracked = records.tracked_by_slot.find(player.slot); tracked != records.tracked_by_slot.end())
    player.tracked = tracked->second;
  player.items = player_data_upgrades_read(schema, reader.token_map(), memory, data);
  return player;
}

}  // namespace qm::reader
