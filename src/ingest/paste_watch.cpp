#include "ingest/paste_watch.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "ingest/ingest_log.h"
#include "ingest/pause.h"
#include "platform/proc_info.h"
#include "util/number_text.h"

namespace qm::ingest {
namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

constexpr auto kFullEvery = 60s;
constexpr auto kShortInterval = 1s;
constexpr auto kFullIntervalMin = 2s;
constexpr auto kFullIntervalMax = 8s;
constexpr std::string_view kMatchesKind = "matches";

// The watch's end as the next trigger sees it. It runs when the watch leaves
// by any way, a throw included, so that a watch can always start again.
class WatchEnd {
 public:
  explicit WatchEnd(IngestShared& shared) : shared_(shared) {}
  WatchEnd(const WatchEnd&) = delete;
  WatchEnd& operator=(const WatchEnd&) = delete;
  ~WatchEnd() {
    shared_.state.with([&](IngestState& state) {
      const MonoTime now = shared_.clock->mono();
      state.last_paste_watch_end = now;
      if (full_) {
        state.paste_watch_interval = paste_watch_full_interval(full_elapsed_);
        state.last_full_paste_watch_end = now;
      } else {
        state.paste_watch_interval = kShortInterval;
      }
      shared_.paste_watch_running = false;
    });
  }
  void full_tier(Duration elapsed) {
    full_ = true;
    full_elapsed_ = elapsed;
  }

 private:
  IngestShared& shared_;
  bool full_ = false;  // a full-tier watch, which took full_elapsed_
  Duration full_elapsed_{};
};

// Counts the ingest threads of a watch down to none. Each thread's share
// goes when its body ends, by a throw too.
class IngestJoin {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
};

struct JoinShare {
  explicit JoinShare(std::shared_ptr<IngestJoin> join) : join(std::move(join)) {}
  std::shared_ptr<IngestJoin> join;
  JoinShare(const JoinShare&) = delete;
  JoinShare& operator=(const JoinShare&) = delete;
  ~JoinShare() { join->done(); }
};

// The owed pairs that are hits, by the fast probe; nothing when it cannot
// run (no anchors, the game would not open), and the full tier takes over.
std::optional<std::vector<OwedPair>> fast_tier(const PasteWatchJob& job, const PasteWatchOps& ops) {
  std::vector<OwedPair> hits;
  for (const OwedPair& pair : job.owed) {
    const std::vector<reader::ScanRegion> anchors = ops.anchors(kMatchesKind);
    if (anchors.empty()) return std::nullopt;
    const auto objects = ops.probe(job.pid, anchors, pair.second);
    if (!objects) return std::nullopt;
    if (!objects->empty()) hits.push_back(pair);
  }
  return hits;
}

std::vector<OwedPair> full_tier(const PasteWatchJob& job, const PasteWatchOps& ops) {
  auto found = ops.scoreboard(job.pid);
  if (!found) return {};
  std::vector<OwedPair> hits;
  for (const OwedPair& pair : job.owed) {
    const bool resident = std::any_of(found->begin(), found->end(),
                                      [&](const reader::ScoreboardHit& hit) { return hit.match_id == pair.second; });
    if (resident) hits.push_back(pair);
  }
  return hits;
}

Result<void> spawn(IngestShared& shared, const PasteWatchOps& ops, std::string name, std::function<void()> body) {
  if (ops.spawn) return ops.spawn(std::move(name), std::move(body));
  return shared.threads.start(std::move(name), std::move(body));
}

// One thread per captured match, all at once; returns when all have ended.
void ingest_all(std::vector<CapturedMatch> captured, MonoTime watch_start, const PasteWatchJob& job,
                const PasteWatchOps& ops) {
  auto join = std::make_shared<IngestJoin>();
  const Clock* clock = job.shared->clock;
  for (CapturedMatch& match : captured) {
    const MatchId id = match.match_id;
    join->add();
    auto body = [join, ingest = ops.ingest, work = job.work, clock, match = std::move(match), watch_start] {
      const JoinShare share{join};
      ingest(match, watch_start, work, *clock);
    };
    if (auto started = spawn(*job.shared, ops, fmt::format("paste-ingest-{}", id), std::move(body)); !started) {
      // The match stays owed: the next watch captures it again.
      log::warn(kIngestTarget, "paste watch: match {} not ingested: {}", id, started.error());
      join->done();
    }
  }
  join->wait();
}

// The watch that is due, without its client base and pid; nothing when none
// is. Match records are looked up after the mutex is released.
std::optional<PasteWatchJob> watch_due(const std::shared_ptr<IngestShared>& shared) {
  PasteWatchJob job{shared, shared->work.matches, {}, 0, 0, false};
  std::vector<OwedPair>& owed = job.owed;
  bool due = shared->state.with([&](const IngestState& state) {
    if (state.owed.empty()) return false;
    const MonoTime now = shared->clock->mono();
    if (state.last_paste_watch_end && now - *state.last_paste_watch_end < state.paste_watch_interval) return false;
    job.full = !state.last_full_paste_watch_end || now - *state.last_full_paste_watch_end >= kFullEvery;
    owed.assign(state.owed.begin(), state.owed.end());
    return true;
  });
  if (!due) return std::nullopt;
  store::AppStore* store = job.work.store.get();
  if (!store) return std::nullopt;
  std::erase_if(owed, [&](const OwedPair& pair) { return ingest_match_settled(*store, pair.second); });
  if (owed.empty()) return std::nullopt;
  std::sort(owed.begin(), owed.end());
  return job;
}

}  // namespace

std::string paste_watch_seconds_text(Duration elapsed) {
  return float64_text(std::chrono::duration<double>(elapsed).count());
}

Duration paste_watch_full_interval(Duration elapsed) {
  return std::clamp<Duration>(elapsed, kFullIntervalMin, kFullIntervalMax);
}

void paste_watch_tick(const std::shared_ptr<IngestShared>& shared, std::uint64_t client_base, std::uint32_t pid,
                      const PasteWatchOps& ops) {
  std::optional<PasteWatchJob> job = watch_due(shared);
  if (!job) return;
  if (shared->paste_watch_running.exchange(true)) return;

  job->client_base = client_base;
  job->pid = pid;
  auto body = [job = std::move(*job), ops] { paste_watch_loop(job, ops); };
  if (!log::thread_started(kIngestTarget, kPasteWatchThread,
                           spawn(*shared, ops, std::string(kPasteWatchThread), std::move(body))))
    shared->paste_watch_running = false;
}

void paste_watch_loop(const PasteWatchJob& job, const PasteWatchOps& ops) {
  IngestShared& shared = *job.shared;
  const MonoTime start = shared.clock->mono();
  WatchEnd end(shared);

  // Gives way to a waiting capture as well as to a running scan.
  std::optional<reader::ScanGuard> guard = ops.gate->try_enter_background(kPasteWatchThread);
  if (!guard) return;
  platform::lower_current_thread_priority();

  std::optional<std::vector<OwedPair>> hits = job.full ? std::nullopt : fast_tier(job, ops);
  const bool full = !hits;
  if (full) hits = full_tier(job, ops);
  guard->release();

  const Duration elapsed = shared.clock->mono() - start;
  if (full) end.full_tier(elapsed);
  log::info(kIngestTarget, "paste watch: {} owed, {} hit, {} tier, {}s", job.owed.size(), hits->size(),
            full ? "full" : "fast", paste_watch_seconds_text(elapsed));

  if (!job.work.store) return;
  ingest_all(paste_watch_capture(job, *hits, ops), start, job, ops);
}

}  // namespace qm::ingest
