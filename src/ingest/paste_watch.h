#pragma once
// The paste watch: while the user works through the ingestion page's
// copy/paste flow, the matches handed out are owed. Once the user opens one
// in the game's own match history its scoreboard and metadata are resident
// in game memory; the watch notices that, captures the metadata and hands
// each captured match to the backend on a thread of its own.
//
// A watch is "fast" (it probes only the regions where the last full scan
// found scoreboard objects) unless a full scan is due or the probe cannot
// run; the full tier scans the game's regions. One watch thread at a time
// ("ingest-paste-watch", below normal priority, never a pool thread); the
// owed set is only read here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ingest/ingest_shared.h"
#include "matches/match_work.h"
#include "reader/memory_scans/game_scans.h"
#include "reader/memory_scans/scan_gate.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::ingest {

inline constexpr std::string_view kPasteWatchThread = "ingest-paste-watch";

using OwedPair = std::pair<AccountId, MatchId>;

// What one watch works on: the ingest state it reports its end to (and
// whose threads run it), the work on matches its ingests are given (nothing
// is captured without its store), and the unsettled owed pairs, by account
// then id.
struct PasteWatchJob {
  std::shared_ptr<IngestShared> shared;
  matches::MatchWork work;
  std::vector<OwedPair> owed;
  std::uint64_t client_base = 0;
  std::uint32_t pid = 0;
  bool full = false;  // skip the fast tier
};

// A hit whose metadata was captured: `metadata` is the whole answer of the
// capture, its `match_info` the match.
struct CapturedMatch {
  MatchId match_id = 0;
  AccountId account = 0;
  Json metadata;
};

// The game-memory work and thread starts of a watch; tests replace them.
struct PasteWatchOps {
  reader::ScanGate* gate = nullptr;
  // The regions recorded for a scan kind ("matches").
  std::function<std::vector<reader::ScanRegion>(std::string_view kind)> anchors;
  // Opens the game, probes `regions` for resident objects of the match and
  // closes it again; nothing when the game could not be opened.
  std::function<std::optional<std::vector<std::uint64_t>>(std::uint32_t pid, std::span<const reader::ScanRegion> regions,
                                                          MatchId match_id)>
      probe;
  // The scoreboard objects resident anywhere in the game.
  std::function<Result<std::vector<reader::ScoreboardHit>>(std::uint32_t pid)> scoreboard;
  // The match's metadata message as JSON, or an object with `error`.
  std::function<Json(std::uint32_t pid, std::uint64_t client_base, MatchId match_id)> capture;
  // The ingest of one captured match (paste_watch_ingest).
  std::function<void(const CapturedMatch& match, MonoTime watch_start, const matches::MatchWork& work,
                     const Clock& clock)>
      ingest;
  // Starts a named thread; fails when the system refuses one. None: a
  // thread of the job's ingest state.
  std::function<Result<void>(std::string name, std::function<void()> body)> spawn;
};

// The game itself, the process-wide gate and the ingest state's threads; the
// scans share what `scans` knows.
PasteWatchOps paste_watch_ops_real(std::shared_ptr<reader::ScanMemory> scans);

// The poller's trigger, on an attached pass while the player is idle and no
// watch runs: starts a watch when matches are owed and the interval since
// the last one has passed, with the ingest state's work on matches. Looks up
// one match record per owed pair.
void paste_watch_tick(const std::shared_ptr<IngestShared>& shared, std::uint64_t client_base, std::uint32_t pid,
                      const PasteWatchOps& ops);
// The same with the real operations over the work's scan memory.
void paste_watch_tick(const std::shared_ptr<IngestShared>& shared, std::uint64_t client_base, std::uint32_t pid);

// The body of the watch thread: one watch, then its bookkeeping, which
// runs on every way out and clears `paste_watch_running`.
void paste_watch_loop(const PasteWatchJob& job, const PasteWatchOps& ops);

// The hits whose metadata could be captured, in hit order; a failed
// capture is logged and skipped.
std::vector<CapturedMatch> paste_watch_capture(const PasteWatchJob& job, std::span<const OwedPair> hits,
                                               const PasteWatchOps& ops);

// Ingests one captured match: a played record for the owed account when it
// has none, the record enriched, the metadata sent to the backend. The
// work's store is open; `clock` times the line that says how long it took.
void paste_watch_ingest(const CapturedMatch& match, MonoTime watch_start, const matches::MatchWork& work,
                        const Clock& clock);

// Seconds as the watch's log lines show them: the shortest decimal ("1.5").
std::string paste_watch_seconds_text(std::chrono::steady_clock::duration elapsed);

// The next interval after a full watch that took `elapsed`: 2 to 8 s.
std::chrono::steady_clock::duration paste_watch_full_interval(std::chrono::steady_clock::duration elapsed);

}  // namespace qm::ingest
