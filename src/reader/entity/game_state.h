#pragma once
// The game's phase, read through the game-rules proxy entity.
#include <cstdint>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

inline constexpr std::string_view GAME_PHASE_NAMES[] = {
    "Invalid",     "Init",     "WaitForMapToLoad",       "WaitingForPlayersToJoin",
    "HeroSelection", "MatchIntro", "PreGameWait",        "GameInProgress",
    "PostGame",    "PostGame_PlayOfTheGame", "Abandoned", "End",
};

// The name of a game-state value; "Unknown" outside the table.
std::string_view game_phase_name(std::int32_t value);

// Where the proxy keeps its game-rules pointer when the schema does not say.
inline constexpr std::uint32_t kGameRulesFallbackOffset = 0x5F0;

// The offset of C_CitadelGameRulesProxy.m_pGameRules, the fallback above
// when the schema lacks it.
std::uint32_t game_rules_pointer_offset(const SchemaIndex& schema);

struct GameState {
  std::int32_t value = 0;
  std::string_view name;
  bool operator==(const GameState&) const = default;
};

// Follows the proxy's m_pGameRules (0x5F0 when the schema lacks it) to the
// game rules and reads their m_eGameState. Fails with NullPointer for null
// game rules, with Schema when the schema lacks m_eGameState, or with the
// failed read.
ReadResult<GameState> game_state_read(MemoryRead& memory, const SchemaIndex& schema, std::uint64_t game_rules_proxy);

}  // namespace qm::reader
