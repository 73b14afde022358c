#pragma once
// The objectives and creeps of the running game, each with its role, team,
// health and lane, as the developer commands show them.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/entity/entity_list.h"
#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"
#include "util/record_table.h"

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

// One objective or creep; a value that cannot be read is 0, a lane null.
struct RoleEntity {
  std::string role;
  std::string class_name;
  std::int32_t team = 0;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  bool alive = false;
  std::optional<std::int32_t> lane;
};
const record::Codec& codec_for(record::Tag<RoleEntity>);

// {"entities": [...]}, or {"error": text} when there is nothing to read.
struct RoleEntities {
  std::optional<std::string> error;
  std::optional<std::vector<RoleEntity>> entities;
};
const record::Codec& codec_for(record::Tag<RoleEntities>);

// The entity list a developer command reads, without static world; or the
// error the command answers when there is none to read: "not attached"
// without memory (the reader is detached), "entity_system unresolved", or
// "entity walk failed".
std::expected<EntityList, std::string> command_entity_walk(MemoryRead* memory, EntityClassNames& names,
                                                          std::optional<std::uint64_t> entity_system);

// For each row of `table` in order, every entity of exactly that class in
// list order; or the error of command_entity_walk.
RoleEntities entity_roles_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                               const SchemaIndex& schema, std::span<const EntityRole> table);

}  // namespace qm::reader
