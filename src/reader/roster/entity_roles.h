#pragma once
// The objectives and creeps of the running game, each with its role, team,
// health and lane, as the developer commands show them.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "reader/entity/entity_list.h"
#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"
#include "util/json.h"

namespace qm::reader {

struct EntityRole {
  std::string_view class_name;
  std::string_view role;
};

inline constexpr EntityRole OBJECTIVE_CLASSES[] = {
    {"C_NPC_TrooperBoss", "guardian"},
    {"C_NPC_Boss_Tier2", "walker"},
    {"C_NPC_BarrackBoss", "base_guardian"},
    {"C_NPC_Boss_Tier3", "patron"},
    {"C_Citadel_Destroyable_Building", "shrine"},
};

inline constexpr EntityRole CREEP_CLASSES[] = {
    {"C_NPC_Trooper", "lane_trooper"},
    {"C_NPC_TrooperNeutral", "neutral_creep"},
    {"C_NPC_MidBoss", "mid_boss"},
    {"C_NPC_Neutral_SinnersSacrifice", "sinners_sacrifice"},
};

// The entity list a developer command reads, without static world; or the
// command's reply when there is none to read: {"error": "not attached"}
// without memory (the reader is detached), "entity_system unresolved", or
// "entity walk failed".
std::expected<EntityList, Json> command_entity_walk(MemoryRead* memory, EntityClassNames& names,
                                                   std::optional<std::uint64_t> entity_system);

// {"entities": [...]}: for each row of `table` in order, every entity of
// exactly that class in list order, as {role, class, team, health,
// max_health, alive, lane}; a value that cannot be read is 0, a lane null.
// Or the error object of command_entity_walk.
Json entity_roles_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                       const SchemaIndex& schema,
                       std::span<const EntityRole> table);

}  // namespace qm::reader
