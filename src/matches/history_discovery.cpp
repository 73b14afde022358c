/*
 * Finds the account's matches among the scoreboards still in the game's memory and brings each one
 * into the store and the backend. The scan entry starts a thread for the pass and blocks on a
 * future until it replies. The pass lists the matches while it holds the scan gate, lets the gate
 * go, then takes the matches one after another: the local record is asked first, then the backend,
 * and the game's memory last. An outcome object gathers the results along the way and is moved
 * into the reply at the end.
 */
#include "matches/history_discovery.h"

#include <future>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "backend/request.h"
#include "backend/response_cache.h"
#include "matches/availability.h"
#include "matches/enrich.h"
#include "matches/in_game_history_record.h"
#include "matches/log_target.h"
#include "matches/metadata_ingest.h"
#include "matches/record_store.h"
#include "matches/reenrich.h"
#include "matches/tracking.h"
#include "platform/proc_info.h"
#include "platform/steam_registry.h"
#include "reader/postmatch/capture_from_game.h"
#include "store/app_store.h"
#include "util/json_depth.h"
#include "util/number_text.h"
#include "util/record_table.h"
#include "util/time.h"

namespace qm::matches {
namespace {

HistoryScanReply error_reply(const char* text) { return HistoryScanReply{.error = text}; }

// What the pass found of the account's matches and did with them.
struct Outcome {
  // A processed match lands in exactly one of these four, so together they add up to the number of
  // the account's resident matches.
  std::vector<std::string> ingested;
  std::vector<std::string> from_quillmarsh;
  std::int64_t already_tracked = 0;
  std::vector<HistoryScanFailure> failed;

  void fail(const std::string& id, std::string reason) { failed.push_back({id, std::move(reason)}); }
};

// Anything but an array holds no player, and entries that are no objects are passed over instead
// of ending the search.
bool player_of(const Json& players, std::uint32_t account) {
  if (!players.is_array()) return false;
  for (const Json& player : players) {
    if (!player.is_object()) continue;
    // The comparison is made in 64 bits, so an id of 4294967297 does not pass for account 1, as it
    // would if cut to 32 bits.
    const Json* id = json_member(player, "account_id");
    const bool non_negative =
        id && id->is_number_integer() && (id->is_number_unsigned() || id->get<std::int64_t>() >= 0);
    if (non_negative && id->get<std::uint64_t>() == account) return true;
  }
  return false;
}

// Goes from float to text to double, so the result is the double nearest the decimal text.
// Widening the float directly would show its rounding: 0.1 as a float widens to
// 0.10000000149011612.
double seconds_since(MonoTime start) {
  const float seconds = std::chrono::duration<float>(mono_now() - start).count();
  return std::stod(float32_text(seconds));
}

// Only a settled status counts. A record that is still "played", or has no status text, goes on to
// the backend and capture steps.
bool tracked_already(const std::optional<Json>& record) {
  if (!record || !record->is_object()) return false;
  const auto status = json_string(*record, "status");
  return status == "available" || status == "unavailable";
}

// True when the backend holds the match; its record is merged then.
bool held_by_backend(const MatchWork& work, std::uint64_t match_id, bool had_record, std::uint32_t account) {
  auto reply = backend::backend_request("GET", fmt::format("/match/{}?version=3", match_id), std::nullopt, true);
  if (!reply) return false;
  auto parsed = json_parse_untrusted(*reply);
  if (!parsed) return false;
  // Gives the merge a row to work on. Cluster id and salt are passed as 0, which keeps the new
  // record from submitting salts. The result is ignored because false can also mean that another
  // writer stored the record first.
  if (!had_record) (void)match_record_from_in_game_history(work, match_id, 0, 0, true, account);
  // A merge that fails counts as not held, so the caller goes on to capture the match from the
  // game.
  if (!match_record_merge_backend(work, match_id, *parsed)) return false;
  // Only a reply that parsed and merged reaches the cache.
  backend::response_cache_store_get(match_id, *reply);
  return true;
}

void process_match(const MatchWork& work, store::AppStore& store, std::uint64_t match_id, std::uint32_t pid,
                   std::uint64_t client_base, std::uint32_t account, const DiscoveryOps& ops, Outcome& outcome) {
  const std::string id = std::to_string(match_id);
  // Loaded once, before the backend step. That step may create a record itself, so an empty value
  // here does not prove that there is still none further down.
  const std::optional<Json> record = match_record_load(store, id);
  if (tracked_already(record)) {
    match_record_repair_modes(work, match_id);
    ++outcome.already_tracked;
    return;
  }
  if (held_by_backend(work, match_id, record.has_value(), account)) {
    log::info(kMatchesTarget, "history-discovery: match {} already on Quillmarsh", match_id);
    outcome.from_quillmarsh.push_back(id);
    return;
  }
  const Json captured = ops.capture(pid, client_base, match_id);
  // Without `match_info` the capture has failed. Its own error text becomes the reason when there
  // is one, else the general text does.
  if (!captured.is_object() || !captured.contains("match_info")) {
    const auto error = captured.is_object() ? json_string(captured, "error") : std::nullopt;
    const std::string reason = error.value_or("metadata capture failed");
    log::warn(kMatchesTarget, "history-discovery: match {} not ingested: {}", match_id, reason);
    outcome.fail(id, reason);
    return;
  }
  // Does nothing when the record appeared meanwhile.
  if (!record) (void)match_record_from_in_game_history(work, match_id, 0, 0, true, account);
  // Enriches the local record before the ingest and whatever its result, so a rejected ingest
  // still leaves the record with the captured data.
  match_record_enrich_from_metadata(work, match_id, captured);
  if (match_metadata_ingest(work, match_id, captured)) {
    log::info(kMatchesTarget, "history-discovery: match {} ingested from memory", match_id);
    outcome.ingested.push_back(id);
  } else {
    outcome.fail(id, "ingest rejected");
  }
}

// The account's resident matches, under the gate; nothing when the game
// cannot be opened.
std::optional<std::vector<std::uint64_t>> resident_matches_of(std::uint32_t pid, std::uint32_t account,
                                                              const DiscoveryOps& ops, MonoTime start) {
  // Nothing and an empty list differ: nothing becomes an error reply, while an empty list is a
  // normal pass without matches.
  const auto resident = ops.resident(pid);
  if (!resident) return std::nullopt;
  std::vector<std::uint64_t> mine;
  for (const reader::ResidentScoreboard& scoreboard : *resident)
    if (player_of(scoreboard.players, account)) mine.push_back(scoreboard.match_id);
  log::info(kMatchesTarget, "history-discovery: {} resident match(es), {} mine, scan took {:.1f}s", resident->size(),
            mine.size(), seconds_since(start));
  return mine;
}

}  // namespace

// The codec is built on the first call and lives until the process ends, so the returned reference
// stays valid.
const record::Codec& codec_for(record::Tag<HistoryScanFailure>) {
  static const record::RecordCodec codec("HistoryScanFailure", {
                                                                   record::required<&HistoryScanFailure::match_id>(
                                                                       "matchId"),
                                                                   record::required<&HistoryScanFailure::error>("error"),
                                                               });
  return codec;
}

// Every field is an optional and none is required: an error reply sets `error` and leaves the
// other six empty.
const record::Codec& codec_for(record::Tag<HistoryScanReply>) {
  using R = HistoryScanReply;
  static const record::RecordCodec codec("HistoryScanReply", {
                                                                 record::defaulted<&R::skipped>("skipped"),
                                                                 record::defaulted<&R::error>("error"),
                                                                 record::defaulted<&R::ingested>("ingested"),
                                                                 record::defaulted<&R::from_quillmarsh>("fromQuillmarsh"),
                                                                 record::defaulted<&R::already_tracked>("alreadyTracked"),
                                                                 record::defaulted<&R::failed>("failed"),
                                                                 record::defaulted<&R::scan_seconds>("scanSeconds"),
                                                             });
  return codec;
}

// The operations hold the scan memory by shared pointer, so it lives as long as any copy of them.
// `gate` stays null, which makes the pass use the process's gate.
DiscoveryOps discovery_ops_real(std::shared_ptr<reader::ScanMemory> scans) {
  DiscoveryOps ops;
  ops.active_user = [] { return platform::steam_active_user(); };
  ops.resident = [scans](std::uint32_t pid) { return reader::resident_scoreboards_read(*scans, pid); };
  ops.capture = reader::metadata_capture_over(scans);
  return ops;
}

// The store and account checks come before the gate, so a pass that cannot run neither takes the
// gate nor lowers the thread's priority.
HistoryScanReply history_discovery_pass(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid,
                            const DiscoveryOps& ops) {
  auto store = work.store;
  if (!store) return error_reply("store unavailable");
  const std::optional<std::uint32_t> account = ops.active_user();
  if (!account || *account == 0) return error_reply("local account id unavailable");
  const MonoTime start = mono_now();

  reader::ScanGate& gate = ops.gate ? *ops.gate : reader::scan_gate();
  // Does not queue behind a running scan: when the gate refuses, the pass ends as skipped.
  std::optional<reader::ScanGuard> guard = gate.try_enter_background(kHistoryDiscoveryScan);
  if (!guard) return HistoryScanReply{.skipped = "another scan is already running"};
  platform::lower_current_thread_priority();
  const auto mine = resident_matches_of(pid, *account, ops, start);
  // The gate covers only the search for scoreboards. Released here, it is not held through the
  // backend requests and captures of the loop below, which can take far longer.
  guard->release();
  if (!mine) return error_reply("could not open reader");

  Outcome outcome;
  for (std::uint64_t match_id : *mine) process_match(work, *store, match_id, pid, client_base, *account, ops, outcome);
  // All five result keys are set even when nothing was found, so the reply then carries empty
  // lists and a 0 instead of missing keys.
  HistoryScanReply reply;
  reply.ingested = std::move(outcome.ingested);
  reply.from_quillmarsh = std::move(outcome.from_quillmarsh);
  reply.already_tracked = outcome.already_tracked;
  reply.failed = std::move(outcome.failed);
  // Counts from before the gate to the end of the last match, so it is longer than the scan time
  // in the log line.
  reply.scan_seconds = seconds_since(start);
  return reply;
}

HistoryScanReply history_discovery_scan(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid,
                            const DiscoveryOps& ops) {
  // Shared by the caller and the thread, which also takes its own copies of the work and the
  // operations.
  auto done = std::make_shared<std::promise<HistoryScanReply>>();
  std::future<HistoryScanReply> result = done->get_future();
  auto started = work.tracking().threads().start("history-discovery", [work, client_base, pid, ops, done] {
    try {
      done->set_value(history_discovery_pass(work, client_base, pid, ops));
    } catch (...) {
      // Hands the exception to the waiting caller first, then lets it go on to the thread's own
      // handling.
      done->set_exception(std::current_exception());
      throw;  // reported as this thread's panic
    }
  });
  if (!started) {
    log::warn(kMatchesTarget, "history-discovery: could not start its thread: {}", started.error());
    return error_reply("could not start the discovery scan");
  }
  try {
    // Blocks until the pass has replied; an exception from the pass is thrown again here and
    // becomes an error reply.
    return result.get();
  } catch (...) {
    return error_reply("history discovery failed");
  }
}

// Asks for the scan memory at the time of the call, so the pass works on the one current then.
HistoryScanReply history_discovery_scan(const MatchWork& work, std::uint64_t client_base, std::uint32_t pid) {
  return history_discovery_scan(work, client_base, pid, discovery_ops_real(work.scans()));
}

}  // namespace qm::matches
