/*
 * Judges whether an address looks like a match info object and summarises the players of one. The
 * object's own fields sit at fixed offsets, while the players' fields are looked up by name, first
 * in the live reflection overlay and then in the table of known messages.
 */
#include "reader/scan/match_info.h"

#include <algorithm>

#include "reader/fieldtables/proto_fields.h"
#include "reader/fieldtables/repeated_ptrs.h"
#include "reader/reflect_live/overlay.h"

namespace qm::reader {
namespace {

constexpr std::string_view kPlayersMessage = "CMsgMatchMetaDataContents.Players";

std::optional<std::uint32_t> offset_in(std::span<const ProtoFieldEntry> rows, std::string_view field) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const ProtoFieldEntry& row) { return row.field_name == field; });
  if (it == rows.end()) return std::nullopt;
  return it->offset;
}

}  // namespace

std::optional<std::uint32_t> proto_field_offset(std::string_view message, std::string_view field) {
  // Once the overlay has the message its answer is final: a field missing there gives nullopt,
  // with no second look in the table.
  if (RowTableRef live = reflection_overlay_get(message)) return offset_in(live->rows(), field);
  auto table = proto_fields_lookup(message);
  if (!table || !*table) return std::nullopt;
  return offset_in(**table, field);
}

// The single reads come before the player list, and a failed read of the duration or the winner
// rejects the address.
bool match_info_plausible(MemoryRead& memory, std::uint64_t address) {
  auto duration = memory.read_u32(address + kMatchInfoDuration);
  if (!duration || *duration < 1 || *duration > 30000) return false;
  auto winner = memory.read_u32(address + kMatchInfoWinningTeam);
  if (!winner || *winner >= 5) return false;
  const std::vector<std::uint64_t> players = proto_repeated_ptrs_read(memory, address + kMatchInfoPlayers);
  if (players.size() < 2 || players.size() > 12) return false;
  // Without a known offset the hero id is taken at the player itself.
  const std::uint64_t hero_offset = proto_field_offset(kPlayersMessage, "hero_id").value_or(0);
  std::size_t valid = 0;
  for (std::uint64_t player : players) {
    auto hero = memory.read_u32(player + hero_offset);
    if (hero && *hero >= 1 && *hero <= 300) ++valid;
  }
  // Whole-number form of at least 70 percent: 12 players need 9 valid heroes (90 >= 84), and 2
  // players need both (20 >= 14).
  return 10 * valid >= 7 * players.size();
}

nlohmann::ordered_json players_summary_read(MemoryRead& memory, std::uint64_t match_info) {
  static constexpr std::string_view kKeys[] = {"account_id", "hero_id", "team", "kills", "deaths", "assists", "net_worth"};
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (std::uint64_t player : proto_repeated_ptrs_read(memory, match_info + kMatchInfoPlayers)) {
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (std::string_view key : kKeys) {
      const std::uint64_t at = player + proto_field_offset(kPlayersMessage, key).value_or(0);
      // A null address is not read and a failed read gives 0, so each summary carries every key.
      const std::uint32_t raw = at == 0 ? 0 : memory.read_u32(at).value_or(0);
      // Team alone is signed: a raw 0xFFFFFFFF comes out as -1.
      if (key == "team") {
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
