/*
 * Goes from the proxy entity to the match id in two reads: the rules pointer first, then the id
 * inside the object it points to.
 */
#include "reader/core/game_rules.h"

#include <algorithm>

#include "reader/entity/game_state.h"

namespace qm::reader {
namespace {
// Below this a value read where a pointer belongs is no pointer.
constexpr std::uint64_t kPointerMin = 0x10000;
}  // namespace

std::uint64_t game_rules_match_id(const SchemaIndex& schema, MemoryRead& memory,
                                  std::span<const EntityEntry> entities) {
  auto proxy = std::find_if(entities.begin(), entities.end(), [](const EntityEntry& entry) {
    // An entry may have no class name, so that is tested before the dereference.
    return entry.class_name && *entry.class_name == "C_CitadelGameRulesProxy";
  });
  if (proxy == entities.end()) return 0;
  auto rules = memory.read_u64(proxy->address + game_rules_pointer_offset(schema));
  // A value such as 0xFFFF stops here; 0x10000 and above is used as an address.
  if (!rules || *rules < kPointerMin) return 0;
  auto match_id_offset = schema_field_offset(schema, "C_CitadelGameRules", "m_unMatchID");
  if (!match_id_offset) return 0;
  return memory.read_u64(*rules + *match_id_offset).value_or(0);
}

}  // namespace qm::reader
