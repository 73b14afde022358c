#pragma once
// The post-game worker: one short-lived thread per finished match that
// collects what the live read cannot give. It waits 5 s, captures the
// match's metadata from the game (six tries, 0/5/15/30/60/120 s apart) and
// uploads it, then for up to 180 s runs a backfill pass every 3 s until
// the salts, the bans and the movement paths are there, and ends with the
// paths from the replay service and a last metadata upload. What it
// misses, the match tracker's sweeps retry later.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "matches/enriched_event.h"
#include "matches/match_work.h"
#include "poller/pacing.h"
#include "shell_interface/event_sender.h"
#include "reader/core/reader_scans.h"
#include "reader/memory_scans/scan_gate.h"
#include "reader/replay/replay_bans.h"
#include "util/json.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::poller {

inline constexpr std::chrono::seconds kPostmatchFirstWait{5};
inline constexpr std::array<std::chrono::seconds, 6> kCaptureDelays = {
    std::chrono::seconds(0),  std::chrono::seconds(5),  std::chrono::seconds(15),
    std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(120)};
inline constexpr std::chrono::seconds kBackfillCycle{3};
inline constexpr std::chrono::seconds kBackfillWindow{180};

// The operations of the worker that reach the game or the replay service,
// and its time; real by default, scripted in tests.
struct PostmatchOps {
  std::function<Json(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)> capture;
  std::function<Json(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id)> pass;
  std::function<reader::BanScan(std::uint32_t cluster, std::uint64_t match_id, std::uint32_t replay_salt)> bans;
  std::function<bool(std::uint64_t match_id)> meta_fetch;
  // Whose scan holds the gate, for the capture's failure line.
  std::function<std::optional<reader::ScanHolder>()> gate_holder;
  // Starts the worker's thread. None: a "postmatch-<match id>" thread of the
  // work's match tracking.
  std::function<Result<void>(std::function<void()> body)> start_thread;
  const Clock* clock = &system_clock();
  Sleeper sleep = monotonic_sleep;
};

// The real operations, scanning over `scans`.
PostmatchOps postmatch_ops_real(std::shared_ptr<reader::ScanMemory> scans);
// The same over the scan memory `scans_now` gives at each read: for ops that
// outlive one game.
using reader::ScanMemoryNow;
PostmatchOps postmatch_ops_real(ScanMemoryNow scans_now);

// What the worker touches beyond the game: the match records (their store,
// the tracking state whose threads the workers are, the scan memory of the
// cached metadata, their events) and the `match_metadata_cached` event. A
// copy is cheap; each worker keeps its own.
struct PostmatchWork {
  matches::MatchWork matches;
  shell::EventSender<matches::MatchMetadataCached> metadata_cached;
};

struct PostmatchJob {
  PostmatchWork work;
  std::uint64_t match_id = 0;
  std::uint64_t client_base = 0;
  std::uint32_t pid = 0;
};

// Starts the worker unless one for the match runs; returns at once.
void postmatch_worker_spawn(const PostmatchWork& work, std::uint32_t pid, std::uint64_t client_base,
                            std::uint64_t match_id, const PostmatchOps& ops);

// The same with the real operations, over the scan memory of the game
// attached at the start.
void postmatch_start(const PostmatchWork& work, std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id);

// The worker's body, on its own thread.
void postmatch_worker(const PostmatchJob& job, const PostmatchOps& ops);

}  // namespace qm::poller
