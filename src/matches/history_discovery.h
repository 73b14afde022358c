#pragma once
// One pass over the running game's memory for the resident scoreboards of
// recent matches: the matches of the account that runs the game which the
// backend does not hold yet are recorded and ingested from memory. The pass
// keeps nothing between calls; the command that starts it decides when a
// pass may run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "matches/match_work.h"
#include "reader/memory_scans/game_scans.h"
#include "reader/memory_scans/scan_gate.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::matches {

inline constexpr std::string_view kHistoryDiscoveryScan = "history-discovery";

// What the pass does to the game and to Steam's files; real by default,
// scripted in tests.
struct DiscoveryOps {
  reader::ScanGate* gate = nullptr;  // the process's gate when null
  std::function<std::optional<std::uint32_t>()> active_user;
  // The scoreboards resident in the game, each with its players as an array
  // of objects; nothing when the game could not be opened.
  std::function<std::optional<std::vector<reader::ResidentScoreboard>>(std::uint32_t pid)> resident;
  // The match's metadata from the cache or the game ({"error"} when neither).
  std::function<Json(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)> capture;
};

// A match the pass could not ingest, and why.
struct HistoryScanFailure {
  std::string match_id;
  std::string error;
};

// What a pass did, or why none ran: `skipped` or `error` alone, else the
// other five keys in this order.
struct HistoryScanReply {
  std::optional<std::string> skipped;
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> ingested;
  std::optional<std::vector<std::string>> from_quillmarsh;
  std::optional<std::int64_t> already_tracked;
  std::optional<std::vector<HistoryScanFailure>> failed;
  std::optional<double> scan_seconds;
};

const record::Codec& codec_for(record::Tag<HistoryScanFailure>);
const record::Codec& codec_for(record::Tag<HistoryScanReply>);

// The scans over the running game, sharing what `scans` knows.
DiscoveryOps discovery_ops_real(std::shared_ptr<reader::ScanMemory> scans);

// Blocking. Never fails as a whole: every outcome is a reply (an error, a
// skip, or what the pass did). The pass runs on a
// short-lived thread of its own at lowered priority, which the call waits
// for: a thread of the blocking pool, once lowered, could never be raised
// again. Without operations it runs the real ones over the reader's scan
// memory.
HistoryScanReply history_discovery_scan(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid);
HistoryScanReply history_discovery_scan(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid,
                            const DiscoveryOps& ops);

// The pass itself, on the calling thread (whose priority it lowers).
HistoryScanReply history_discovery_pass(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid,
                            const DiscoveryOps& ops);

}  // namespace qm::matches
