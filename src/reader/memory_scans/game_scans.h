#pragma once
// The scans of the running game's memory that other subsystems start, each
// over the scan memory of the game it scans and its process id: each opens
// its own handle on the game and closes it before it returns, and hands
// back records only.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "reader/memory_scans/scan_records.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::reader {

class ScanMemory;

// MatchInfo objects of any plausible match id anywhere in the game, the
// first hit of each id; replaces the "matches" anchor of `scans`.
Result<std::vector<ScoreboardHit>> region_scan_scoreboard(ScanMemory& scans, std::uint32_t pid);

// The regions where the last scan of `kind` found its data; empty when none
// has.
std::vector<ScanRegion> scan_anchors_get(const ScanMemory& scans, std::string_view kind);

// Plausible MatchInfo objects of one match within `regions`, without
// repeats; nothing when the game could not be opened.
std::optional<std::vector<std::uint64_t>> match_objects_probe(const ScanMemory& scans, std::uint32_t pid,
                                                              std::span<const ScanRegion> regions,
                                                              std::uint64_t match_id);

// A resident scoreboard and its players, one summary per player in list
// order (account_id, hero_id, team, kills, deaths, assists, net_worth).
struct ResidentScoreboard {
  std::uint64_t match_id = 0;
  Json players;
};
// The scoreboards resident in the game (none when the scan fails), each with
// its players; nothing when the game could not be opened.
std::optional<std::vector<ResidentScoreboard>> resident_scoreboards_read(ScanMemory& scans, std::uint32_t pid);

}  // namespace qm::reader
