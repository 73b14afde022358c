#pragma once
// The game's resident MatchInfo objects: telling a real one from bytes that
// merely hold a match id, and short summaries of its players.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "reader/memory/memory_read.h"
#include "reader/reflect_live/overlay.h"

namespace qm::reader {

// Fixed places inside a MatchInfo object.
inline constexpr std::uint64_t kMatchInfoPlayers = 24;
inline constexpr std::uint64_t kMatchInfoDuration = 272;
inline constexpr std::uint64_t kMatchInfoWinningTeam = 280;
inline constexpr std::uint64_t kMatchInfoMatchId = 288;

// The byte offset of `field` in the game's objects of `message`: the live
// field table when `live` has one for the message (then only that), else
// the compiled table.
std::optional<std::uint32_t> proto_field_offset(const ReflectionOverlay& live, std::string_view message,
                                                std::string_view field);

// True when `address` plausibly holds a MatchInfo object: a duration of 1 to
// 30000 s, a winning team below 5, 2 to 12 players of whom at least 70 %
// have a hero id of 1 to 300.
bool match_info_plausible(const ReflectionOverlay& live, MemoryRead& memory, std::uint64_t address);
// The same for a match id found at `at` in a scan's chunk: the duration and
// winning team are taken from the chunk when they lie in it, so that the
// many ids of objects that are no MatchInfo cost no read of the game.
bool match_info_plausible_in_chunk(const ReflectionOverlay& live, MemoryRead& memory,
                                   std::span<const std::uint8_t> chunk, std::size_t at, std::uint64_t address);

// One summary per player, in list order: account_id, hero_id, team, kills,
// deaths, assists, net_worth; an unreadable field is 0.
nlohmann::ordered_json players_summary_read(const ReflectionOverlay& live, MemoryRead& memory,
                                            std::uint64_t match_info);

}  // namespace qm::reader
