/*
 * Answers other subsystems' questions about a running game, given its process id. Failure to open
 * the game comes back as nullopt, distinct from an empty list. The scoreboard read scans for
 * objects first, then reads each one's players.
 */
#include "reader/memory_scans/game_scans.h"

#include "reader/memory/process_memory.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {

std::vector<ScanRegion> scan_anchors_get(const ScanMemory& scans, std::string_view kind) {
  return scans.anchors.get(kind);
}

std::optional<std::vector<std::uint64_t>> match_objects_probe(const ScanMemory& scans, std::uint32_t pid,
                                                              std::span<const ScanRegion> regions,
                                                              std::uint64_t match_id) {
  ReadResult<ProcessMemory> opened = game_process_open_for_read(pid);
  if (!opened) return std::nullopt;
  return region_scan_objects(scans.overlay, *opened, regions, match_id);
}

std::optional<std::vector<ResidentScoreboard>> resident_scoreboards_read(ScanMemory& scans, std::uint32_t pid) {
  ReadResult<ProcessMemory> game = game_process_open_for_read(pid);
  if (!game) return std::nullopt;
  // The scan gets the pid rather than `game` and may replace stored anchors, hence the non-const
  // `scans`.
  const auto resident = region_scan_scoreboard(scans, pid);
  std::vector<ResidentScoreboard> scoreboards;
  // The game did open, so a failed scan gives an empty list, not nullopt.
  if (!resident) return scoreboards;
  scoreboards.reserve(resident->size());
  for (const ScoreboardHit& hit : *resident)
    scoreboards.push_back({hit.match_id, players_summary_read(scans.overlay, *game, hit.object)});
  return scoreboards;
}

}  // namespace qm::reader
