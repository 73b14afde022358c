/*
 * Walks the most recent match records in one pass and catches up on what each still lacks: salts,
 * bans, paths and unsent uploads. sweep_record decides from the queried row what is due, then does
 * the builds upload, salt copy, replay retry and details upload in that order. What a pass learns
 * gathers in Pass, whose left_over and next_retry choose the sleep before the next one. Rows are
 * snapshots, so writes go through the store's update functions on the current record.
 */
#include "matches/details_sweep.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "matches/availability.h"
#include "matches/log_target.h"
#include "matches/recency.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/setters.h"
#include "matches/tracking.h"
#include "matches/uploads.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/replay/replay_bans.h"
#include "store/app_store.h"
#include "util/repeating_task.h"

namespace qm::matches {
namespace {

bool flag_set(const Json& record, std::string_view key) { return json_bool(record, key) == true; }

std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
  return json_integer_id(json_member(object, key));
}
std::int64_t integer_or_zero(const Json& object, std::string_view key) { return integer(object, key).value_or(0); }

struct Pass {
  const MatchWork& work;
  store::AppStore& store;
  MatchTracking& tracking;
  bool first_pass;
  // Taken once, so all records of a pass are judged against the same moment.
  std::int64_t now;
  bool details_paused;
  // Limits the replay work per pass; replay_retry takes one off per record it handles, whatever
  // the outcome.
  int retry_budget = kReplayRetriesPerPass;
  bool left_over = false;
  // The earliest due time among records still waiting; empty when none waits.
  std::optional<std::int64_t> next_retry;
};

enum class RetryState { None, Scheduled, Due };

struct Retry {
  RetryState state = RetryState::None;
  std::int64_t due = 0;
};

// No retry when the cluster or replay salt is unknown, both flags are up, the replay has expired,
// the window since storing has closed or the attempts are used up. Otherwise it is due once both
// the first allowed time and the spacing since the last attempt have passed.
Retry retry_state(const Json& record, std::int64_t now) {
  if (integer_or_zero(record, "clusterId") <= 0 || integer_or_zero(record, "replaySalt") <= 0) return {};
  if (flag_set(record, "pathsOk") && flag_set(record, "bansOk")) return {};
  // The record holds seconds while `now` is in milliseconds: 1,700,000,000 becomes
  // 1,700,000,000,000. A missing value gives 0, which means no known expiry.
  const std::int64_t valid_through_ms = integer_or_zero(record, "validThrough") * 1000;
  if (valid_through_ms > 0 && now > valid_through_ms) return {};
  const std::int64_t stored_at = integer_or_zero(record, "storedAt");
  if (now > stored_at + kReplayRetryWindowMs) return {};
  if (auto attempts = integer(record, "replayRetryAttempts"); attempts && *attempts > kReplayRetryAttemptsMax) return {};

  const std::int64_t processing_ms = integer_or_zero(record, "processingThrough") * 1000;
  const std::int64_t first = processing_ms > 0 ? processing_ms + kReplayRetryAfterProcessingMs
                                               : stored_at + kReplayRetrySpacingMs;
  // Before any attempt replayRetryLastAt reads as 0, so this lands just after 1970 and `first`
  // decides.
  const std::int64_t spaced = integer_or_zero(record, "replayRetryLastAt") + kReplayRetrySpacingMs;
  // The later of the two wins: with first 5,000 and spaced 8,000, a `now` of 6,000 is Scheduled
  // and 8,000 is Due.
  const std::int64_t due = std::max(first, spaced);
  return {now >= due ? RetryState::Due : RetryState::Scheduled, due};
}

bool details_due(const Json& record, bool paused) {
  if (paused) return false;
  const bool salts_known = integer_or_zero(record, "clusterId") > 0 && integer_or_zero(record, "replaySalt") > 0;
  // Each part pairs something not yet sent with a sign that it is ready, so unresolved bans or
  // swaps alone trigger no upload.
  return (!flag_set(record, "saltsSent") && salts_known) || (!flag_set(record, "bansSent") && flag_set(record, "bansOk")) ||
         (!flag_set(record, "swapsSent") && flag_set(record, "swapsResolved"));
}

// An id or salt of the enrich record as decimal text when it is an integer
// number above 0.
std::optional<std::string> positive_text(const Json& salts, std::string_view key) {
  const Json* value = json_member(salts, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Read as unsigned so that a value above INT64_MAX keeps its digits.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    return number > 0 ? std::optional(std::to_string(number)) : std::nullopt;
  }
  const auto number = value->get<std::int64_t>();
  return number > 0 ? std::optional(std::to_string(number)) : std::nullopt;
}

std::optional<std::int64_t> non_negative(const Json& salts, std::string_view key) {
  const Json* value = json_member(salts, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Capped before the cast, since a larger unsigned value would turn negative.
  if (value->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), INT64_MAX));
  const auto number = value->get<std::int64_t>();
  return number >= 0 ? std::optional(number) : std::nullopt;
}

// Salts the post-game work or a cache scan left in the enrich record only.
bool copy_sidecar_salts(Pass& pass, std::uint64_t match_id) {
  const Json enrich = reader::enrich_record_load(match_id);
  const Json* salts = json_member(enrich, "salts");
  if (!salts || !salts->is_object()) return false;
  const Json* cluster = json_member(*salts, "cluster");
  if (!cluster || cluster->is_null()) return false;
  SaltsUpdate update;
  update.cluster_id = positive_text(*salts, "cluster");
  update.metadata_salt = positive_text(*salts, "metadata_salt");
  update.replay_salt = positive_text(*salts, "replay_salt");
  update.valid_through = non_negative(*salts, "valid_through");
  update.processing_through = non_negative(*salts, "processing_through");
  auto merged = match_record_merge_salts(pass.store, std::to_string(match_id), update);
  if (!merged || !*merged) return false;
  log::info(kMatchesTarget, "match {}: salts backfilled from sidecar", match_id);
  return true;
}

struct Resolved {
  bool bans = false;
  bool paths = false;
};

Resolved enrich_resolved(std::uint64_t match_id) {
  const Json enrich = reader::enrich_record_load(match_id);
  Resolved out;
  const Json* bans = json_member(enrich, "bans");
  // Any non-null value counts as resolved, an empty list included.
  out.bans = bans && !bans->is_null();
  const Json* complete = json_member(enrich, "complete");
  out.paths = complete && json_bool(*complete, "paths") == true;
  return out;
}

// The bundle check comes first, so the sync reads the enrich record as that check leaves it.
void recompute_bundle(const MatchWork& work, std::uint64_t match_id) {
  (void)reader::match_bundle_state(match_id);
  match_record_sync_completeness(work, match_id);
}

// Counts the attempt on the stored record as it is now, so flags other
// threads raised since the query stay.
std::int64_t count_attempt(Pass& pass, std::uint64_t match_id, const Json& row) {
  const std::int64_t attempt = integer(row, "replayRetryAttempts").value_or(0) + 1;
  (void)match_record_update(pass.store, std::to_string(match_id), [&](Json& record) {
    if (!record.is_object()) return false;
    record["replayRetryAttempts"] = attempt;
    record["replayRetryLastAt"] = pass.now;
    return true;
  });
  return attempt;
}

void retry_bans(Pass& pass, std::uint64_t match_id, const Json& row, std::int64_t attempt) {
  const auto cluster = static_cast<std::uint32_t>(integer_or_zero(row, "clusterId"));
  const auto replay_salt = static_cast<std::uint32_t>(integer_or_zero(row, "replaySalt"));
  auto scan = reader::stream_extract_bans(cluster, match_id, replay_salt);
  // A failed scan leaves the enrich record alone; the attempt is already counted, so the next one
  // waits out the spacing.
  if (!scan) {
    log::info(kMatchesTarget, "match {}: bans retry (attempt {}): {}", match_id, attempt, scan.error());
    return;
  }
  const std::vector<std::uint32_t> heroes = scan->value_or(std::vector<std::uint32_t>{});
  log::info(kMatchesTarget, "match {}: bans resolved on retry (attempt {}): [{}]", match_id, attempt,
            fmt::join(heroes, ", "));
  (void)reader::enrich_record_set_bans(match_id, std::span<const std::uint32_t>(heroes));
  recompute_bundle(pass.work, match_id);
}

void retry_paths(Pass& pass, std::uint64_t match_id) {
  if (!reader::meta_fetch_backfill(match_id)) return;
  log::info(kMatchesTarget, "match {}: paths backfilled from CDN on retry", match_id);
  recompute_bundle(pass.work, match_id);
}

// True when the record counts as retried.
bool replay_retry(Pass& pass, std::uint64_t match_id, const Json& row) {
  // Out of budget, the attempt is not counted, and left_over makes pass_sleep choose the busy
  // sleep.
  if (pass.retry_budget == 0) {
    pass.left_over = true;
    return false;
  }
  const Resolved resolved = enrich_resolved(match_id);
  // The enrich record already has both and only the stored flags lag behind, so this syncs them
  // without using up an attempt.
  if (resolved.bans && resolved.paths) {
    match_record_sync_completeness(pass.work, match_id);
    --pass.retry_budget;
    return false;
  }
  // Counted before the downloads, so a failing one is spaced and limited like the rest.
  const std::int64_t attempt = count_attempt(pass, match_id, row);
  if (!resolved.bans) retry_bans(pass, match_id, row, attempt);
  if (!resolved.paths) retry_paths(pass, match_id);
  --pass.retry_budget;
  return true;
}

void sweep_record(Pass& pass, const Json& row) {
  if (!row.is_object()) return;
  const auto id = integer(row, "matchId");
  if (!id || *id <= 0) return;
  const auto match_id = static_cast<std::uint64_t>(*id);

  const std::int64_t stored_at = integer_or_zero(row, "storedAt");
  // The first pass looks for salts whatever the record's age; later passes only within
  // kSaltsWindowMs of storing.
  const bool salts_needed =
      integer_or_zero(row, "replaySalt") <= 0 && (pass.first_pass || pass.now < stored_at + kSaltsWindowMs);
  const Retry retry = retry_state(row, pass.now);
  const bool details = details_due(row, pass.details_paused);
  if (retry.state == RetryState::Scheduled) pass.next_retry = std::min(pass.next_retry.value_or(retry.due), retry.due);

  // Handled before the early return below, as a record may owe only its builds.
  if (!builds_uploads_paused(pass.tracking) && !flag_set(row, "buildsSent") && flag_set(row, "buildsResolved")) {
    if (!match_builds_upload(pass.work, match_id)) pass.left_over = true;
  }
  if (!pass.first_pass && !salts_needed && !details && retry.state != RetryState::Due) return;
  // A record deleted since the query is left alone: nothing here may bring
  // back its files or its row.
  if (!match_record_exists(pass.store, std::to_string(match_id))) return;

  bool salts_copied = false;
  if (salts_needed && copy_sidecar_salts(pass, match_id)) {
    salts_copied = true;
    // `row` predates the copied salts, so another pass must read the record again before a replay
    // retry can use them.
    pass.left_over = true;
  }
  const bool retried = retry.state == RetryState::Due && replay_retry(pass, match_id, row);
  if (details || pass.first_pass || retried || salts_copied) {
    if (!match_details_upload(pass.work, match_id)) pass.left_over = true;
  }
}

Millis pass_sleep(const Pass& pass) {
  if (pass.left_over) return kSweepBusySleep;
  if (!pass.next_retry) return kSweepIdleSleep;
  // Clamped both ways: a retry due in less than the spacing waits the full spacing, and a distant
  // one at most the idle sleep. std::clamp needs the spacing to be no larger than the idle sleep.
  const std::int64_t wait = std::clamp(*pass.next_retry - pass.now, kReplayRetrySpacingMs, kSweepIdleSleep.count());
  return Millis(wait);
}

}  // namespace

Millis match_details_sweep_pass(const MatchWork& work, bool first_pass) {
  auto store = work.store;
  if (!store) return kSweepIdleSleep;
  auto rows = match_history_select_recent(*store, kDetailsSweepRecords);
  if (!rows) return kSweepBusySleep;
  MatchTracking& tracking = work.tracking();
  Pass pass{work, *store, tracking, first_pass, tracking.now_ms(), details_uploads_paused(tracking)};
  for (const Json& row : *rows) sweep_record(pass, row);
  return pass_sleep(pass);
}

RepeatingTask match_details_sweep_task(MatchWork work) {
  // first_pass lives in the mutable lambda, so it is true for the task's first run only.
  return RepeatingTask::paced([work = std::move(work), first_pass = true]() mutable -> std::optional<RepeatingTask::Pause> {
           const Millis pause = match_details_sweep_pass(work, first_pass);
           first_pass = false;
           return pause;
         })
      .runs(RepeatingTask::Runs::on_network);
}

}  // namespace qm::matches
