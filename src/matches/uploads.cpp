/*
 * Sends what a match record has gathered to the product backend: match details in one request,
 * hero builds in another. Both uploads first check their pause, then load the record, post what is
 * resolved but not yet sent, and raise the matching "Sent" flags after success. Those flags stop a
 * later call from sending the same part again. The result is false only when a request failed;
 * paused, nothing to send and no store or record all give true.
 */
#include "matches/uploads.h"

#include <string>
#include <string_view>

#include "backend/request.h"
#include "matches/log_target.h"
#include "matches/record_json.h"
#include "matches/record_store.h"
#include "matches/stages.h"
#include "reader/metadata/enrich_record.h"
#include "store/app_store.h"

namespace qm::matches {
namespace {

bool flag_set(const Json& record, std::string_view key) { return json_bool(record, key) == true; }

std::int64_t integer_or_zero(const Json& record, std::string_view key) {
  return json_integer_id(json_member(record, key)).value_or(0);
}

bool endpoint_missing(const std::string& error) {
  // The decision rests on how the error text begins: "HTTP 404" and "HTTP 501" mean the endpoint
  // is missing, while an "HTTP 500" is an ordinary failure.
  return error.size() >= 8 && (error.starts_with("HTTP 404") || error.starts_with("HTTP 501"));
}

// The banned heroes when the enrich record has resolved them: its `bans`
// array (empty included), keeping only non-negative integers.
std::optional<Json> resolved_bans(std::uint64_t match_id) {
  const Json enrich = reader::enrich_record_load(match_id);
  const Json* bans = json_member(enrich, "bans");
  // Nothing means the bans are not resolved yet and may be tried later. An empty array is a
  // resolved answer and is sent as such.
  if (!bans || !bans->is_array()) return std::nullopt;
  Json ids = Json::array();
  for (const Json& ban : *bans) {
    if (ban.is_number_unsigned()) ids.push_back(static_cast<std::uint32_t>(ban.get<std::uint64_t>()));
    else if (ban.is_number_integer() && ban.get<std::int64_t>() >= 0)
      ids.push_back(static_cast<std::uint32_t>(ban.get<std::int64_t>()));
  }
  return ids;
}

// The three booleans record which parts went into `entry`; after the post they decide which flags
// are raised.
struct DetailsEntry {
  Json entry = Json::object();
  bool salts = false;
  bool bans = false;
  bool swaps = false;
};

DetailsEntry details_entry(std::uint64_t match_id, const Json& record) {
  DetailsEntry out;
  out.entry["matchId"] = std::to_string(match_id);
  const std::int64_t cluster = integer_or_zero(record, "clusterId");
  const std::int64_t replay_salt = integer_or_zero(record, "replaySalt");
  // Both the cluster and the replay salt must be known. The other three values do not hold the
  // part back: one that cannot be read goes out as 0.
  out.salts = !flag_set(record, "saltsSent") && cluster > 0 && replay_salt > 0;
  if (out.salts) {
    out.entry["clusterId"] = cluster;
    out.entry["metadataSalt"] = integer_or_zero(record, "metadataSalt");
    out.entry["replaySalt"] = replay_salt;
    out.entry["validThrough"] = integer_or_zero(record, "validThrough");
    out.entry["processingThrough"] = integer_or_zero(record, "processingThrough");
  }
  if (!flag_set(record, "bansSent")) {
    // The enrich record is loaded only while bansSent is not set, so a match whose bans were sent
    // skips that load.
    if (auto bans = resolved_bans(match_id)) {
      out.bans = true;
      out.entry["bannedHeroIds"] = std::move(*bans);
      out.entry["bansResolved"] = true;
    }
  }
  out.swaps = record.is_object() && !flag_set(record, "swapsSent") && flag_set(record, "swapsResolved");
  if (out.swaps) {
    // Resolved swaps without a stored list go out as an empty array, so the backend still learns
    // that they are resolved.
    const Json* swaps = json_member(record, "heroSwaps");
    out.entry["heroSwaps"] = swaps ? *swaps : Json::array();
    out.entry["swapsResolved"] = true;
  }
  return out;
}

void details_failed(MatchTracking& tracking, std::uint64_t match_id, const std::string& error) {
  UploadPauses& pauses = tracking.pauses();
  // Other failures neither add to the misses nor clear them, so a timeout between two
  // missing-endpoint answers does not restart the count.
  if (!endpoint_missing(error)) {
    log::debug(kMatchesTarget, "match {}: details upload failed: {}", match_id, error);
    return;
  }
  // fetch_add returns the old count, hence the + 1 for this miss. Were the limit 3, misses one and
  // two would return here and the third would start the pause.
  if (pauses.details_endpoint_misses.fetch_add(1) + 1 < kDetailsMissesToPause) return;
  pauses.details_pause_started_at.store(tracking.now_ms());
  log::info(kMatchesTarget,
            "match details endpoint not available ({}) — backend deploy is behind this client; pausing uploads for "
            "an hour",
            error);
}

Json builds_body(std::uint64_t match_id, const Json& hero_builds, const Json& players) {
  Json body = Json::object();
  body["matchId"] = std::to_string(match_id);
  body["matchMode"] = json_member_or_null(hero_builds, "matchMode");
  body["players"] = players;
  return body;
}

}  // namespace

// More than a query: the first call after the pause has run out also changes the miss count.
bool details_uploads_paused(MatchTracking& tracking) {
  UploadPauses& pauses = tracking.pauses();
  if (pauses.details_endpoint_misses.load() < kDetailsMissesToPause) return false;
  if (tracking.now_ms() - pauses.details_pause_started_at.load() < kUploadPauseMs) return true;
  // One below the limit, not zero: uploads may go again, but a single further missing-endpoint
  // answer pauses them at once. A success clears the count.
  pauses.details_endpoint_misses.store(kDetailsMissesToPause - 1);
  return false;
}

bool builds_uploads_paused(MatchTracking& tracking) {
  const std::int64_t started = tracking.pauses().builds_pause_started_at.load();
  // A start of 0 means no pause. An expired start may stay stored, as the time difference alone
  // ends the pause.
  return started > 0 && tracking.now_ms() - started < kUploadPauseMs;
}

bool match_details_upload(const MatchWork& work, std::uint64_t match_id) {
  MatchTracking& tracking = work.tracking();
  if (details_uploads_paused(tracking)) return true;
  auto store = work.store;
  if (!store) return true;
  auto record = match_record_load(*store, std::to_string(match_id));
  if (!record) return true;

  DetailsEntry details = details_entry(match_id, *record);
  if (!details.salts && !details.bans && !details.swaps) return true;
  Json body = Json::object();
  // Only the JSON is moved out of `details`; its three booleans are still needed below.
  body["matches"] = Json::array({std::move(details.entry)});
  auto sent = backend::backend_request("POST", "/match/details", json_dump(body), true);
  if (!sent) {
    details_failed(tracking, match_id, sent.error());
    return false;
  }
  tracking.pauses().details_endpoint_misses.store(0);
  log::info(kMatchesTarget, "match {}: details sent to Quillmarsh (salts={} bans={} swaps={})", match_id,
            details.salts, details.bans, details.swaps);
  // Just the parts in this request are marked. If the salts went now and the bans are resolved
  // later, the next call sends an entry with the bans alone.
  if (details.salts) match_record_mark_stage(work, match_id, "saltsSent");
  if (details.bans) match_record_mark_stage(work, match_id, "bansSent");
  if (details.swaps) match_record_mark_stage(work, match_id, "swapsSent");
  return true;
}

bool match_builds_upload(const MatchWork& work, std::uint64_t match_id) {
  MatchTracking& tracking = work.tracking();
  if (builds_uploads_paused(tracking)) return true;
  auto store = work.store;
  if (!store) return true;
  auto record = match_record_load(*store, std::to_string(match_id));
  if (!record || !record->is_object()) return true;
  // Builds wait for buildsResolved, so an unresolved match returns here unmarked and can be sent
  // by a later call.
  if (flag_set(*record, "buildsSent") || !flag_set(*record, "buildsResolved")) return true;

  const Json hero_builds = json_member_or_null(*record, "heroBuilds");
  // `players` points into the local hero_builds, which therefore has to live until the last log
  // line.
  const Json* players = json_member(hero_builds, "players");
  if (!players || !players->is_array() || players->empty()) {
    log::info(kMatchesTarget, "match {}: no hero builds recorded; nothing to upload", match_id);
    // Marked as sent although no request was made: with no players recorded there is nothing to
    // wait for, and later calls stop at the flag.
    match_record_mark_stage(work, match_id, "buildsSent");
    return true;
  }
  auto sent = backend::backend_request("POST", "/match/player-builds",
                                       json_dump(builds_body(match_id, hero_builds, *players)), true);
  if (!sent) {
    if (endpoint_missing(sent.error())) {
      // Unlike the details upload, one missing-endpoint answer is enough to pause builds; there is
      // no miss count.
      tracking.pauses().builds_pause_started_at.store(tracking.now_ms());
      log::info(kMatchesTarget, "match player-builds endpoint not available ({}); pausing uploads for an hour",
                sent.error());
    } else {
      log::debug(kMatchesTarget, "match {}: hero builds upload failed: {}", match_id, sent.error());
    }
    return false;
  }
  tracking.pauses().builds_pause_started_at.store(0);
  log::info(kMatchesTarget, "match {}: hero builds sent to Quillmarsh ({} player(s))", match_id, players->size());
  match_record_mark_stage(work, match_id, "buildsSent");
  return true;
}

}  // namespace qm::matches
