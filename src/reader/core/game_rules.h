#pragma once
// The current match id, read through the game-rules proxy entity.
#include <cstdint>
#include <span>

#include "reader/entity/entity_list.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// The first C_CitadelGameRulesProxy of `entities` leads by its m_pGameRules
// to the game rules and their m_unMatchID. 0 means unknown: no proxy, a
// game-rules value below 0x10000, a schema without m_unMatchID, or a failed
// read.
std::uint64_t game_rules_match_id(const SchemaIndex& schema, MemoryRead& memory,
                                  std::span<const EntityEntry> entities);

}  // namespace qm::reader
