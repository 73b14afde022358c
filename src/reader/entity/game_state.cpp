/*
 * Follows two offsets from the proxy entity to one integer and pairs it with its name. The first
 * offset has a fallback, the second has none, so a schema without it ends the read with an error.
 */
#include "reader/entity/game_state.h"

#include <iterator>

namespace qm::reader {

std::string_view game_phase_name(std::int32_t value) {
  // The test for negative values keeps them from indexing in front of the table. With its 12
  // names, 11 gives "End" and 12 gives "Unknown".
  if (value < 0 || value >= static_cast<std::int32_t>(std::size(GAME_PHASE_NAMES))) return "Unknown";
  return GAME_PHASE_NAMES[value];
}

std::uint32_t game_rules_pointer_offset(const SchemaIndex& schema) {
  return schema_field_offset(schema, "C_CitadelGameRulesProxy", "m_pGameRules").value_or(kGameRulesFallbackOffset);
}

ReadResult<GameState> game_state_read(MemoryRead& memory, const SchemaIndex& schema, std::uint64_t game_rules_proxy) {
  auto rules = memory.read_u64(game_rules_proxy + game_rules_pointer_offset(schema));
  if (!rules) return std::unexpected(std::move(rules).error());
  if (*rules == 0) return std::unexpected(ReaderError::null_pointer());
  auto state_offset = schema_field_offset(schema, "C_CitadelGameRules", "m_eGameState");
  if (!state_offset)
    return std::unexpected(ReaderError::schema("m_eGameState offset unavailable (schema not resolved)"));
  auto state = memory.read_i32(*rules + *state_offset);
  if (!state) return std::unexpected(std::move(state).error());
  return GameState{*state, game_phase_name(*state)};
}

}  // namespace qm::reader
