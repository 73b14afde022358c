/*
 * Gathers what a finished match still lacks, on a thread of its own. The spawn claims the match
 * id, so one worker at a time serves a match, and starts the body. The body first tries to capture
 * the metadata from the game, then repeats backfill cycles until salts, bans and paths are all
 * there or the window runs out, and last tries a metadata fetch and, without a capture, the cached
 * copy. Game reads, pauses, clock and thread start go through PostmatchOps; progress between
 * cycles sits in BackfillState, and match events are sent as each part arrives.
 */
#include "poller/postmatch_worker.h"

#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "matches/enrich.h"
#include "matches/match_work.h"
#include "matches/metadata_ingest.h"
#include "matches/salts_submit.h"
#include "platform/proc_info.h"
#include "matches/enrichment_events.h"
#include "poller/poller_log.h"
#include "matches/postmatch_inflight.h"
#include "matches/tracking.h"
#include "reader/core/reader_scans.h"
#include "reader/memory_scans/scan_gate.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/postmatch/capture_from_game.h"
#include "reader/replay/replay_bans.h"

namespace qm::poller {
namespace {

bool flag(const Json& result, std::string_view key) { return json_bool(result, key) == true; }

// 0 stands for no usable salt: a missing key, a text or a fraction, and a negative number all give
// it, so -5 reads as 0. bans_step tests for 0 rather than for presence.
std::uint32_t salt_field(const Json& result, std::string_view key) {
  const Json* value = json_member(result, key);
  if (!value || !value->is_number_integer()) return 0;
  if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  const std::int64_t signed_value = value->get<std::int64_t>();
  return signed_value < 0 ? 0 : static_cast<std::uint32_t>(signed_value);
}

matches::MatchSalts salts_of(const Json& result) {
  return {salt_field(result, "cluster"),       salt_field(result, "metadata_salt"),
          salt_field(result, "replay_salt"),   1,
          salt_field(result, "valid_through"), salt_field(result, "processing_through")};
}

std::string gate_suffix(const PostmatchOps& ops) {
  auto holder = ops.gate_holder ? ops.gate_holder() : std::nullopt;
  if (!holder) return "";
  return fmt::format(" [guard held by: {}]", reader::scan_holder_text(*holder));
}

// Failure arrives as an object with a text under `error`; other values count as captured. The
// pointer reaches into `value` and is valid no longer than it.
const std::string* capture_error(const Json& value) {
  const Json* error = value.is_object() ? json_member(value, "error") : nullptr;
  return error && error->is_string() ? error->get_ptr<const std::string*>() : nullptr;
}

// The captured metadata, or null after six failed tries.
Json metadata_phase(const PostmatchJob& job, const PostmatchOps& ops) {
  for (std::size_t attempt = 1; attempt <= kCaptureDelays.size(); ++attempt) {
    // The wait comes before the try: attempt 1 uses the first delay, and the last failure is
    // followed by none.
    ops.sleep(kCaptureDelays[attempt - 1]);
    if (this_thread_stop_requested()) return nullptr;
    log::info(kPollerTarget, "post-game: capturing metadata for match {} (attempt {})", job.match_id, attempt);
    Json value = ops.capture(job.pid, job.client_base, job.match_id);
    if (const std::string* error = capture_error(value)) {
      log::warn(kPollerTarget, "metadata capture (match {}) failed: {}{}", job.match_id, *error, gate_suffix(ops));
      continue;
    }
    log::info(kPollerTarget, "metadata captured + cached for match {}", job.match_id);
    matches::match_record_enrich_from_metadata(job.work.matches, job.match_id, value);
    job.work.metadata_cached({std::to_string(job.match_id)});
    return value;
  }
  return nullptr;
}

// Kept for one worker's whole backfill; each flag goes from false to true and not back, which
// keeps a finished part from being repeated in later cycles.
struct BackfillState {
  bool bans_done = false;
  bool bans_wait_logged = false;
  bool salts_followed_up = false;
};

// An empty list is an answer too: it records that the replay held no bans and ends the search. The
// record is written before the event, so that whoever the event wakes can find it.
void bans_stored(const PostmatchJob& job, BackfillState& state, std::span<const std::uint32_t> bans) {
  (void)reader::enrich_record_set_bans(job.match_id, bans);
  (void)reader::match_bundle_state(job.match_id);
  state.bans_done = true;
  matches::match_enriched_emit(job.work.matches, job.match_id, matches::Enrichment::bans);
}

void bans_step(const PostmatchJob& job, const PostmatchOps& ops, BackfillState& state, const matches::MatchSalts& salts) {
  std::string reason = "no replay salt resolved";
  if (salts.cluster != 0 && salts.replay_salt != 0) {
    reader::BanScan scan = ops.bans(salts.cluster, job.match_id, salts.replay_salt);
    // Two layers: the outer one says whether the scan worked, the inner one whether the replay has
    // bans. Of these outcomes, only a failed scan leaves bans_done false and so leads to another
    // try in the next cycle.
    if (scan && *scan) {
      log::info(kPollerTarget, "match {}: bans backfilled: [{}]", job.match_id, fmt::join(**scan, ", "));
      bans_stored(job, state, **scan);
      return;
    }
    if (scan) {
      log::info(kPollerTarget, "match {}: replay has no bans", job.match_id);
      bans_stored(job, state, {});
      return;
    }
    reason = scan.error();
  }
  // One info line per worker, then debug, as this can repeat in each cycle.
  if (!state.bans_wait_logged)
    log::info(kPollerTarget,
              "match {}: bans not ready yet ({}); the details worker retries after the replay processes",
              job.match_id, reason);
  else
    log::debug(kPollerTarget, "match {}: bans not ready yet ({})", job.match_id, reason);
  state.bans_wait_logged = true;
}

// True when the match is complete: salts, bans and paths.
bool backfill_cycle(const PostmatchJob& job, const PostmatchOps& ops, BackfillState& state) {
  const Json result = ops.pass(job.pid, job.client_base, job.match_id);
  if (flag(result, "salts_changed")) {
    log::info(kPollerTarget, "match {}: salts resolved", job.match_id);
    matches::match_enriched_emit(job.work.matches, job.match_id, matches::Enrichment::salts);
  }
  if (flag(result, "paths_changed")) {
    log::info(kPollerTarget, "match {}: match_paths backfilled", job.match_id);
    matches::match_enriched_emit(job.work.matches, job.match_id, matches::Enrichment::paths);
  }
  if (!flag(result, "salts_done")) return false;
  const bool paths_present = flag(result, "paths_present");
  const matches::MatchSalts salts = salts_of(result);
  // Done once per worker, while the submit below repeats in each cycle that still waits for bans
  // or paths.
  if (!state.salts_followed_up) matches::match_details_followup(job.work.matches, job.match_id, salts);
  matches::match_salts_submit_public(job.work.matches, job.match_id, salts.cluster, salts.metadata_salt);
  if (!state.bans_done) bans_step(job, ops, state, salts);
  state.salts_followed_up = true;
  // Say the salts and paths are there in cycle 1 but the ban scan fails: false, and another cycle
  // follows. In cycle 2 the scan succeeds: true, and the worker moves on.
  if (!state.bans_done || !paths_present) return false;
  log::info(kPollerTarget, "match {}: enrichment complete (bundle ready)", job.match_id);
  return true;
}

void backfill_phase(const PostmatchJob& job, const PostmatchOps& ops) {
  // Starts after the metadata tries, so their delays take nothing from the window.
  const MonoTime deadline = ops.clock->mono() + kBackfillWindow;
  BackfillState state;
  for (;;) {
    ops.sleep(kBackfillCycle);
    if (this_thread_stop_requested()) return;
    // Checked after the pause and before the cycle: a cycle begun just ahead of the deadline is
    // finished, not cut off.
    if (ops.clock->mono() >= deadline) {
      log::info(kPollerTarget, "match {}: enrichment timed out (bans_done={})", job.match_id, state.bans_done);
      return;
    }
    if (backfill_cycle(job, ops, state)) return;
  }
}

// Runs whether the backfill completed or timed out. A captured match was ingested before the
// backfill, so the cached metadata serves only as a second chance, and only if it holds
// `match_info`.
void closing_steps(const PostmatchJob& job, const PostmatchOps& ops, bool captured) {
  const matches::MatchWork& work = job.work.matches;
  if (ops.meta_fetch(job.match_id)) matches::match_enriched_emit(work, job.match_id, matches::Enrichment::paths);
  if (captured) return;
  const Json cached = reader::cached_metadata_json(*work.scans(), job.match_id);
  if (cached.is_object() && cached.contains("match_info")) (void)matches::match_metadata_ingest(work, job.match_id, cached);
}

}  // namespace

PostmatchOps postmatch_ops_real(std::shared_ptr<reader::ScanMemory> scans) {
  return postmatch_ops_real([scans = std::move(scans)] { return scans; });
}

PostmatchOps postmatch_ops_real(ScanMemoryNow scans_now) {
  PostmatchOps ops;
  // Each read takes the scan memory of the game attached to at that moment.
  ops.capture = [scans_now](auto&&... args) { return reader::metadata_capture_over(scans_now())(args...); };
  ops.pass = [scans_now](std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
    return reader::postmatch_backfill_from_game(scans_now(), pid, client_base, match_id);
  };
  ops.bans = reader::stream_extract_bans;
  ops.meta_fetch = reader::meta_fetch_backfill;
  ops.gate_holder = reader::scan_gate_holder;
  return ops;
}

void postmatch_worker(const PostmatchJob& job, const PostmatchOps& ops) {
  ops.sleep(kPostmatchFirstWait);
  platform::lower_current_thread_priority();
  const Json captured = metadata_phase(job, ops);
  // Null means no capture; the ingest is then left to closing_steps.
  if (!captured.is_null()) (void)matches::match_metadata_ingest(job.work.matches, job.match_id, captured);
  backfill_phase(job, ops);
  closing_steps(job, ops, !captured.is_null());
}

void postmatch_worker_spawn(const PostmatchWork& work, std::uint32_t pid, std::uint64_t client_base,
                            std::uint64_t match_id, const PostmatchOps& ops) {
  if (!matches::postmatch_inflight_insert(match_id)) {
    log::debug(kPollerTarget, "match {}: enrichment already in progress; skipping duplicate", match_id);
    return;
  }
  // The claim travels with the thread's body: the id leaves the set when
  // the worker ends in any way, and at once when the thread never starts.
  auto claim = std::make_shared<matches::InflightClaim>(match_id);
  PostmatchJob job{work, match_id, client_base, pid};
  auto body = [job = std::move(job), ops, claim]() mutable {
    // Moved into a local so that the id is released when this call returns or throws, even if the
    // callable itself is kept longer.
    const std::shared_ptr<matches::InflightClaim> held = std::move(claim);
    postmatch_worker(job, ops);
  };
  // Begins as an error, so with neither a start_thread slot nor tracking state the warning below
  // still has a reason to give.
  Result<void> started = Err("no match tracking to own its thread");
  if (ops.start_thread) started = ops.start_thread(std::move(body));
  else if (work.matches.tracking_state)
    started = work.matches.tracking().threads().start(fmt::format("postmatch-{}", match_id), std::move(body));
  if (!started)
    log::warn(kPollerTarget, "match {}: could not start the post-game worker: {}", match_id, started.error());
}

void postmatch_start(const PostmatchWork& work, std::uint32_t pid, std::uint64_t client_base,
                     std::uint64_t match_id) {
  postmatch_worker_spawn(work, pid, client_base, match_id, postmatch_ops_real(work.matches.scans()));
}

}  // namespace qm::poller
