/*
 * Walks an account's matches that are not ingested and tries to bring each one onto the backend,
 * publishing progress after every match. ingest_check_all claims the check_running flag, gathers
 * the ids and starts a thread; ingest_check_run loops there over check_one and releases the flag
 * at the end. Two atomics steer it: check_running admits one check at a time, and check_cancel
 * asks the loop to stop between matches. ingest_check_get combines the last published status with
 * the live flag.
 */
#include "ingest/check.h"

#include <fmt/format.h>

#include <unordered_set>

#include "backend/request.h"
#include "backend/response_cache.h"
#include "ingest/account.h"
#include "ingest/elapsed_text.h"
#include "ingest/ingest_log.h"
#include "ingest/page_state.h"
#include "ingest/pause.h"
#include "matches/availability.h"
#include "matches/avail_poll.h"
#include "matches/in_game_history_record.h"
#include "matches/metadata_ingest.h"
#include "matches/stages.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/reader.h"
#include "store/app_store.h"
#include "util/decimal.h"
#include "util/json_depth.h"
#include "util/owned_threads.h"

namespace qm::ingest {
namespace {

using namespace std::chrono_literals;

// Spaces out the requests: slept after each match that went through ingest_populate, failed or
// not. Matches found in the cache or merely flagged do not wait.
constexpr Millis kAfterPopulate = 250ms;

std::int64_t unix_ms(const IngestShared& shared) { return static_cast<std::int64_t>(shared.clock->unix_ms()); }

// The query's own result is dropped, so a failed query yields the ids read so far, possibly none.
// An id left out this way is then flagged for the player instead of populated. Null or non-decimal
// text is skipped.
std::unordered_set<MatchId> community_ids(store::AppStore& store, AccountId account) {
  std::unordered_set<MatchId> ids;
  (void)store.query_each("SELECT match_id FROM ingest_community_ids WHERE account_id = ?1", {std::to_string(account)},
                         [&](const store::Row& row) {
                           if (const std::string* text = row[0].text())
                             if (auto id = parse_unsigned_decimal(*text)) ids.insert(*id);
                           return true;
                         });
  return ids;
}

// Cached JSON without a match_info counts as no cache at all, so check_one moves on to the next
// source.
bool has_match_info(const Json& metadata) { return metadata.is_object() && metadata.contains("match_info"); }

// Each match goes down exactly one of three branches, so found + needs_action equals done after
// every call. A found match that is neither ingested nor failed has been handed to an availability
// poll.
void check_one(IngestShared& shared, AccountId account, MatchId id, const std::unordered_set<MatchId>& community,
               IngestCheckStatus& status) {
  const matches::MatchWork& work = shared.work.matches;
  (void)matches::match_record_from_in_game_history(work, id, 0, 0, true, account);
  // The cache comes first because it spares the populate requests, even for a match that is also
  // in `community`.
  if (Json cached = reader::cached_metadata_json(*work.scans(), id); has_match_info(cached)) {
    ++status.found;
    if (matches::match_metadata_ingest(work, id, cached)) ++status.ingested;
    else matches::match_avail_poll_spawn(work, id);
  } else if (community.contains(id)) {
    ++status.found;
    // Three results: an error counts as failed and starts no poll, true counts as ingested, and
    // false means the backend answered but the merge did not confirm the match, so a poll takes
    // over.
    auto populated = ingest_populate(work, id);
    if (!populated) {
      log::warn(kIngestTarget, "ingest check: match {}: populate failed: {}", id, populated.error());
      ++status.failed;
    } else if (*populated) {
      ++status.ingested;
    } else {
      matches::match_avail_poll_spawn(work, id);
    }
    shared.sleep(kAfterPopulate);
  } else {
    ++status.needs_action;
    matches::match_record_mark_stage(work, id, "needsHistoryOpen");
  }
  ++status.done;
}

}  // namespace

// The populate request must come before the read, which fetches what it built. The first reply's
// body is ignored and only its failure matters. An unconfirmed merge is false rather than an
// error, so the caller can wait for the match.
Result<bool> ingest_populate(const matches::MatchWork& work, MatchId match_id) {
  TRY(backend::backend_request("GET", fmt::format("/match/{}/populate", match_id), std::nullopt, true));
  std::string body = TRY(backend::backend_request("GET", fmt::format("/match/{}?version=3", match_id), std::nullopt, true));
  auto reply = json_parse_untrusted(body);
  if (!reply) return Err(fmt::format("bad JSON: {}", reply.error()));
  if (!matches::match_record_merge_backend(work, match_id, *reply)) return false;
  // Stored only after the merge confirmed the match; caching earlier would keep a reply that is
  // not yet complete.
  backend::response_cache_store_get(match_id, body);
  return true;
}

void ingest_check_emit(IngestShared& shared, const IngestCheckStatus& status) {
  ingest_status_publish(shared, &IngestState::last_check, status, shared.work.check_event);
}

// Expects check_running to be set already by the caller and clears it itself. The first emit comes
// before the community query, so the page sees the total right away.
void ingest_check_run(IngestShared& shared, AccountId account, const std::vector<MatchId>& ids) {
  IngestCheckStatus status;
  status.account_id = std::to_string(account);
  status.running = true;
  status.total = static_cast<std::uint32_t>(ids.size());
  status.started_at = unix_ms(shared);
  ingest_check_emit(shared, status);

  store::AppStore* store = shared.work.store();
  const auto community = store ? community_ids(*store, account) : std::unordered_set<MatchId>{};
  // Elapsed time uses the monotonic clock, since a change of the system time would distort a
  // difference of unix_ms stamps.
  const MonoTime started = shared.clock->mono();
  for (MatchId id : ids) {
    // A thread stop ends the loop without setting `cancelled`; that field is kept for a cancel
    // through check_cancel. In both cases done stays below total and the final status is still
    // sent.
    if (this_thread_stop_requested()) break;
    if (shared.check_cancel.load(std::memory_order_acquire)) {
      status.cancelled = true;
      break;
    }
    check_one(shared, account, id, community, status);
    ingest_check_emit(shared, status);
  }
  status.running = false;
  status.finished_at = unix_ms(shared);
  log::info(kIngestTarget, "ingest check: account {}: {}/{} checked, {} found ({} ingested, {} failed), {} need action{} ({})",
             account, status.done, status.total, status.found, status.ingested, status.failed, status.needs_action,
             status.cancelled ? ", cancelled" : "", elapsed_text(shared.clock->mono() - started));
  // Cleared before the last emit, so a listener that answers the final event with ingest_check_get
  // or a new check does not find the flag still set.
  shared.check_running.store(false, std::memory_order_release);
  ingest_check_emit(shared, status);
}

Result<IngestCheckStatus> ingest_check_all(const std::shared_ptr<IngestShared>& shared,
                                           std::optional<AccountId> account) {
  if (!account) return Err(std::string(kNoAccountText));
  // The exchange tests and claims in one step: of two simultaneous callers just one reads false
  // and goes on. From here the flag is ours, and the returns below that leave no thread running
  // must clear it.
  if (shared->check_running.exchange(true, std::memory_order_acq_rel)) {
    return shared->state.with([](const IngestState& state) { return state.last_check; });
  }
  // A cancel that arrived as the previous check was ending may still be set and would stop this
  // one before its first match.
  shared->check_cancel.store(false, std::memory_order_release);
  std::vector<MatchId> ids;
  if (store::AppStore* store = shared->work.store())
    ids = ingest_needs_action_list(*store, *account, "not_ingested", ingest_pause_queue_snapshot(*shared, *account),
                                   std::nullopt);

  IngestCheckStatus status;
  status.account_id = std::to_string(*account);
  // Nothing to do, or no store: the check finishes on the spot, with both stamps set and one
  // event, and no thread is started.
  if (ids.empty()) {
    shared->check_running.store(false, std::memory_order_release);
    status.started_at = unix_ms(*shared);
    status.finished_at = unix_ms(*shared);
    ingest_check_emit(*shared, status);
    return status;
  }
  // A check that throws still clears the flag, or no check would start again.
  auto body = [acct = *account, ids = std::move(ids), shared] {
    try {
      ingest_check_run(*shared, acct, ids);
    } catch (...) {
      shared->check_running.store(false, std::memory_order_release);
      throw;
    }
  };
  // A long batch (a pause per match): a thread of the ingest owner, so that
  // the blocking pool never waits behind it.
  if (!log::thread_started(kIngestTarget, "ingest-check", shared->threads.start("ingest-check", std::move(body)))) {
    shared->check_running.store(false, std::memory_order_release);
    return Err(std::string(kCheckNotStartedText));
  }
  // This answer carries just the account and `running`; total and started_at are still 0 and
  // arrive with the thread's first event.
  status.running = true;
  return status;
}

Result<IngestCheckStatus> ingest_check_all(const std::shared_ptr<IngestShared>& shared, reader::GameReader& reader) {
  return ingest_check_all(shared, ingest_resolve_account(shared->work.store(), reader).account);
}

IngestCheckStatus ingest_check_get(IngestShared& shared) {
  IngestCheckStatus status = shared.state.with([](const IngestState& state) { return state.last_check; });
  // Between the claim of the flag and the thread's first emit, last_check still describes the
  // previous run, so the flag decides.
  status.running = shared.check_running.load(std::memory_order_acquire);
  return status;
}

bool ingest_check_cancel(IngestShared& shared) {
  const bool running = shared.check_running.load(std::memory_order_acquire);
  // Set only while a check runs, so that a cancel with nothing to stop does not linger.
  if (running) shared.check_cancel.store(true, std::memory_order_release);
  return running;
}

}  // namespace qm::ingest
