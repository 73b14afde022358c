/*
 * Tries to finish records whose status is still `played` or `deadlock_ingested`, then adds card
 * lines to `available` records without a summary. An unfinished record goes through a chain of
 * sources until one takes it: the backend, cached metadata, its stored salts, a public fetch. The
 * backfill asks only the backend, in a limited batch with pauses, and stamps the records it tries.
 * Both parts work from rows queried up front, so they check that a record still exists before
 * working on it.
 */
#include "matches/repair_sweep.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "backend/request.h"
#include "backend/response_cache.h"
#include "matches/availability.h"
#include "matches/avail_poll.h"
#include "matches/card_line.h"
#include "matches/log_target.h"
#include "matches/match_data_service.h"
#include "matches/match_status.h"
#include "matches/metadata_ingest.h"
#include "matches/recency.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/salts_submit.h"
#include "matches/stages.h"
#include "matches/tracking.h"
#include "reader/metadata/cached_metadata.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "util/json_depth.h"
#include "util/owned_threads.h"

namespace qm::matches {
namespace {

constexpr std::string_view kUnfinishedStatement =
    "SELECT data FROM match_history\n"
    "WHERE status IN ('played', 'deadlock_ingested')\n"
    "ORDER BY stored_at DESC";

// A `data` cell that is not JSON would fail json_extract, and with it the
// whole statement, so such rows are kept out before the summary is read.
std::string summary_candidates_statement() {
  // A missing summary and a JSON null both read as SQL NULL here, so either makes the row a
  // candidate.
  return fmt::format(
      "SELECT data FROM match_history\n"
      "WHERE local_player_account_id IS NOT NULL AND status = 'available'\n"
      "AND json_valid(data) AND json_extract(data, '$.summary') IS NULL {}\n"
      " LIMIT ?1",
      kRecencyOrder);
}

std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
  return json_integer_id(json_member(object, key));
}

// Ids of 0 or below are refused, since the cast would turn a negative one into a huge match
// number.
std::optional<std::uint64_t> row_match_id(const Json& row) {
  auto id = integer(row, "matchId");
  if (!id || *id <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(*id);
}

Result<std::string> backend_match_get(std::uint64_t match_id) {
  return backend::backend_request("GET", fmt::format("/match/{}?version={}", match_id, 3), std::nullopt, true);
}

bool holds_match_info(const Json& metadata) { return metadata.is_object() && metadata.contains("match_info"); }

// True when the backend already holds the whole match.
bool backend_completes(const MatchWork& work, std::uint64_t match_id) {
  // A failed request, an unreadable reply and a declined merge all send the caller on to its next
  // source. The body is cached only after the merge accepted it.
  auto body = backend_match_get(match_id);
  if (!body) return false;
  auto reply = json_parse_untrusted(*body);
  if (!reply || !match_record_merge_backend(work, match_id, *reply)) return false;
  backend::response_cache_store_get(match_id, *body);
  return true;
}

void repair_record(const MatchWork& work, store::AppStore& store, const Json& row) {
  const auto match_id = row_match_id(row);
  if (!match_id) return;
  // A record deleted since the query stays deleted.
  if (!match_record_exists(store, std::to_string(*match_id))) return;
  // An absent `storedAt` is passed as 0. A true result ends the repair before the backend is
  // asked.
  if (match_record_retire_if_stale(work, *match_id, integer(row, "storedAt").value_or(0))) return;
  if (backend_completes(work, *match_id)) return;
  match_record_sync_completeness(work, *match_id);

  const Json cached = reader::cached_metadata_json(*work.scans(), *match_id);
  // Cached metadata that is present but not ingested falls through to the next source.
  if (holds_match_info(cached) && match_metadata_ingest(work, *match_id, cached)) return;

  const std::int64_t cluster = integer(row, "clusterId").value_or(0);
  const std::int64_t salt = integer(row, "metadataSalt").value_or(0);
  // Missing or unreadable values were read as 0 and fail this test. With both present, the public
  // fetch below is skipped and the record is left to the poll.
  if (cluster > 0 && salt > 0) {
    match_salts_submit_public(work, *match_id, static_cast<std::uint32_t>(cluster), static_cast<std::uint64_t>(salt));
    match_avail_poll_spawn(work, *match_id);
    return;
  }

  // Reached only without usable salts. A failed fetch marks the record as needing the in-game
  // history, while a fetched document that is not ingested goes to the poll.
  auto metadata = public_match_metadata_fetch(*match_id);
  if (!metadata) {
    log::info(kMatchesTarget, "match {}: not recoverable headlessly — recommending an in-game history open", *match_id);
    match_record_mark_stage(work, *match_id, "needsHistoryOpen");
    return;
  }
  if (!match_metadata_ingest(work, *match_id, *metadata)) match_avail_poll_spawn(work, *match_id);
}

// A record never tried is due at once; one tried at time T is due again from T plus the spacing,
// that moment included.
bool backfill_due(const Json& row, std::int64_t now) {
  auto tried = integer(row, "summaryBackfillAt");
  return !tried || now - *tried >= kSummaryBackfillSpacingMs;
}

void backfill_card_line(const MatchWork& work, store::AppStore& store, std::uint64_t match_id,
                        std::int64_t now) {
  const std::string id = std::to_string(match_id);
  if (!match_record_exists(store, id)) return;
  std::optional<Json> reply;
  // The request runs before the update, so this function does not hold the store's connection
  // while it waits on the network.
  auto body = backend_match_get(match_id);
  if (!body) {
    log::debug(kMatchesTarget, "summary backfill: match {}: {}", match_id, body.error());
  } else if (auto parsed = json_parse_untrusted(*body)) {
    reply = std::move(*parsed);
  }

  bool written = false;
  auto stored = match_record_update(store, id, [&](Json& record) {
    if (reply) written = match_card_line_from_backend(record, *reply);
    // Stamped even when the request failed or gave no card line, and returning true has the stamp
    // stored, so such a match waits out the spacing before another try.
    if (record.is_object()) record["summaryBackfillAt"] = now;
    return true;
  });
  if (written && body) backend::response_cache_store_get(match_id, *body);
  if (!stored || !*stored || !written) return;
  log::info(kMatchesTarget, "match {}: card line backfilled from Quillmarsh", match_id);
  match_status_emit(work.status, id, "available");
}

void summary_backfill(const MatchWork& work, store::AppStore& store) {
  static const std::string statement = summary_candidates_statement();
  auto rows = store::store_query_json_rows(store, statement, {kSummaryBackfillBatch});
  if (!rows) return;
  MatchTracking& tracking = work.tracking();
  // One time serves the whole batch: it decides which rows are due and is the stamp they get.
  const std::int64_t now = tracking.now_ms();
  std::vector<std::uint64_t> due;
  for (const Json& row : *rows) {
    const auto match_id = row_match_id(row);
    if (match_id && backfill_due(row, now)) due.push_back(*match_id);
  }
  if (due.empty()) return;
  log::info(kMatchesTarget, "summary backfill: {} available row(s) without a card line", due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    // The first request needs no pause. The stop is tested after the pause, so one asked for
    // during it prevents the next request.
    if (i > 0) tracking.sleep(kSummaryBackfillPause);
    if (this_thread_stop_requested()) return;
    backfill_card_line(work, store, due[i], now);
  }
}

}  // namespace

void match_repair_sweep_pass(MatchWork work) {
  auto store = work.store;
  if (!store) return;
  auto rows = store::store_query_json_rows(*store, kUnfinishedStatement, {});
  if (!rows) return;
  for (const Json& row : *rows) repair_record(work, *store, row);
  // Queries its own rows after the loop, so a record that turned `available` there without a
  // summary can be picked up in the same pass.
  summary_backfill(work, *store);
}

}  // namespace qm::matches
