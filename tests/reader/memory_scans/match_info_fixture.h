#pragma once
// Lays out a MatchInfo object in test memory: its duration, winning team,
// match id and a players list whose players hold the given hero ids.
#include <cstdint>
#include <vector>

#include "reader/memory_scans/match_info.h"

namespace qm::test {

struct MatchInfoPlace {
  std::uint64_t object = 0;   // 0x200 bytes
  std::uint64_t block = 0;    // 8 + 8 per player
  std::uint64_t players = 0;  // 0x200 per player
};

inline constexpr std::uint64_t kFixturePlayerSize = 0x200;

template <typename Memory>
void put_match_info(Memory& memory, const MatchInfoPlace& at, std::uint64_t match_id, std::uint32_t duration,
                    std::uint32_t winner, const std::vector<std::uint32_t>& heroes) {
  const std::uint32_t hero_offset =
      *reader::proto_field_offset(reader::ReflectionOverlay{}, "CMsgMatchMetaDataContents.Players", "hero_id");
  memory.put_u32(at.object + reader::kMatchInfoDuration, duration);
  memory.put_u32(at.object + reader::kMatchInfoWinningTeam, winner);
  memory.put_u64(at.object + reader::kMatchInfoMatchId, match_id);
  memory.put_u32(at.object + reader::kMatchInfoPlayers + 8, static_cast<std::uint32_t>(heroes.size()));
  memory.put_u64(at.object + reader::kMatchInfoPlayers + 16, at.block);
  for (std::size_t i = 0; i < heroes.size(); ++i) {
    const std::uint64_t player = at.players + kFixturePlayerSize * i;
    memory.put_u64(at.block + 8 + 8 * i, player);
    memory.put_u32(player + hero_offset, heroes[i]);
  }
}

}  // namespace qm::test
