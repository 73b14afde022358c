/*
 * Tells MatchInfo objects from chance matches in memory and reads their players. The check runs
 * from cheap to dear: duration, winning team, then the player list with one hero id read per
 * player, stopping at the first test that fails. Player fields are found by name through
 * proto_field_offset, while the object's own fields sit at fixed offsets.
 */
#include "reader/memory_scans/match_info.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "reader/fieldtables/proto_fields.h"
#include "reader/fieldtables/repeated_ptrs.h"

namespace qm::reader {
namespace {

constexpr std::string_view kPlayersMessage = "CMsgMatchMetaDataContents.Players";

std::optional<std::uint32_t> offset_in(std::span<const ProtoFieldEntry> rows, std::string_view field) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const ProtoFieldEntry& row) { return row.field_name == field; });
  if (it == rows.end()) return std::nullopt;
  return it->offset;
}

bool duration_plausible(std::uint32_t duration) { return duration >= 1 && duration <= 30000; }
// Unsigned, so a negative value taken as raw bits is far above 5 and fails too.
bool winner_plausible(std::uint32_t winner) { return winner < 5; }

// 2 to 12 players of whom at least 70 % have a hero id of 1 to 300.
bool players_plausible(const ReflectionOverlay& live, MemoryRead& memory, std::uint64_t address) {
  const std::vector<std::uint64_t> players = proto_repeated_ptrs_read(memory, address + kMatchInfoPlayers);
  // Bounding the count first also bounds the hero id reads below to 12.
  if (players.size() < 2 || players.size() > 12) return false;
  // Without a known offset the hero id is taken at the player itself.
  const std::uint64_t hero_offset = proto_field_offset(live, kPlayersMessage, "hero_id").value_or(0);
  std::size_t valid = 0;
  for (std::uint64_t player : players) {
    auto hero = memory.read_u32(player + hero_offset);
    // An unreadable hero id counts against the share instead of ending the check.
    if (hero && *hero >= 1 && *hero <= 300) ++valid;
  }
  // The 70 % in whole numbers: of 12 players 9 must be valid (90 >= 84, but 80 < 84), of 2 both.
  return 10 * valid >= 7 * players.size();
}

std::uint32_t chunk_u32(std::span<const std::uint8_t> chunk, std::size_t at) {
  std::uint32_t value;
  // Copied with memcpy since the position need not be aligned for a 32-bit load.
  std::memcpy(&value, chunk.data() + at, 4);
  return value;
}

}  // namespace

std::optional<std::uint32_t> proto_field_offset(const ReflectionOverlay& live, std::string_view message,
                                                std::string_view field) {
  if (RowTableRef found = live.get(message)) return offset_in(found->rows(), field);
  auto table = proto_fields_lookup(message);
  if (!table || !*table) return std::nullopt;
  return offset_in(**table, field);
}

bool match_info_plausible(const ReflectionOverlay& live, MemoryRead& memory, std::uint64_t address) {
  auto duration = memory.read_u32(address + kMatchInfoDuration);
  if (!duration || !duration_plausible(*duration)) return false;
  auto winner = memory.read_u32(address + kMatchInfoWinningTeam);
  if (!winner || !winner_plausible(*winner)) return false;
  return players_plausible(live, memory, address);
}

bool match_info_plausible_in_chunk(const ReflectionOverlay& live, MemoryRead& memory,
                                   std::span<const std::uint8_t> chunk, std::size_t at, std::uint64_t address) {
  // Both lie before the match id: in the chunk unless the id is near its start.
  constexpr std::size_t kDurationBefore = kMatchInfoMatchId - kMatchInfoDuration;
  constexpr std::size_t kWinnerBefore = kMatchInfoMatchId - kMatchInfoWinningTeam;
  // The distances are 16 and 8 bytes, so this one test covers both reads: with `at` 20 they start
  // at 4 and 12, while with 10 the duration would start before the chunk.
  if (at < kDurationBefore) return match_info_plausible(live, memory, address);
  if (!duration_plausible(chunk_u32(chunk, at - kDurationBefore))) return false;
  if (!winner_plausible(chunk_u32(chunk, at - kWinnerBefore))) return false;
  return players_plausible(live, memory, address);
}

nlohmann::ordered_json players_summary_read(const ReflectionOverlay& live, MemoryRead& memory,
                                            std::uint64_t match_info) {
  static constexpr std::string_view kKeys[] = {"account_id", "hero_id", "team", "kills", "deaths", "assists", "net_worth"};
  std::uint64_t offsets[std::size(kKeys)];
  // Each name is looked up once here rather than again for every player.
  for (std::size_t k = 0; k < std::size(kKeys); ++k)
    offsets[k] = proto_field_offset(live, kPlayersMessage, kKeys[k]).value_or(0);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (std::uint64_t player : proto_repeated_ptrs_read(memory, match_info + kMatchInfoPlayers)) {
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
      const std::string_view key = kKeys[k];
      const std::uint64_t at = player + offsets[k];
      // Address 0 comes of a null player with offset 0 and is not read; a failed read gives 0 as
      // well.
      const std::uint32_t raw = at == 0 ? 0 : memory.read_u32(at).value_or(0);
      if (key == "team") {
        // The same bits taken as signed: 0xffffffff becomes -1 in the summary.
        summary[std::string(key)] = static_cast<std::int32_t>(raw);
      } else {
        summary[std::string(key)] = raw;
      }
    }
    out.push_back(std::move(summary));
  }
  return out;
}

}  // namespace qm::reader
