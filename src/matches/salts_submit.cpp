/*
 * Posts one match's salts to the public service and moves the record on once they are accepted.
 * The record is filled and read first, then a turn from the tracking's retry state guards the
 * blocking request. Failure starts the wait and leaves a ledger row; success raises the stage flag
 * and, from two statuses only, changes the status and starts the availability poll.
 */
#include "matches/salts_submit.h"

#include "backend/request.h"
#include "matches/avail_poll.h"
#include "matches/log_target.h"
#include "matches/match_data_service.h"
#include "matches/match_status.h"
#include "matches/record_store.h"
#include "matches/setters.h"
#include "matches/stages.h"
#include "matches/tracking.h"
#include "store/app_store.h"

namespace qm::matches {

// The ids and the salt go out as JSON numbers, while the record is given the same values as text.
std::string salts_submission_body(std::uint64_t match_id, std::uint32_t cluster_id, std::uint64_t metadata_salt) {
  Json entry = Json::object();
  entry["match_id"] = match_id;
  entry["cluster_id"] = cluster_id;
  entry["metadata_salt"] = metadata_salt;
  entry["username"] = kSaltsUploader;
  return json_dump(Json::array({std::move(entry)}));
}

void match_salts_submit_public(const MatchWork& work, std::uint64_t match_id, std::uint32_t cluster_id,
                               std::uint64_t metadata_salt) {
  if (match_id == 0 || cluster_id == 0 || metadata_salt == 0) return;
  auto store = work.store;
  if (!store) return;
  const std::string id = std::to_string(match_id);
  (void)match_record_set_salts(*store, id, std::to_string(cluster_id), std::to_string(metadata_salt));

  // Loaded after the fill, so a match without a record ends here and nothing is posted for it.
  auto record = match_record_load(*store, id);
  if (!record) return;
  const std::string status = match_record_status_text(*record);
  // Either sign of an earlier acceptance is enough: the flag outlasts a later change of status,
  // and the status counts even where the flag is missing.
  if (json_bool(*record, "deadlockIngested") == true || status == "deadlock_ingested") return;

  MatchTracking& tracking = work.tracking();
  auto turn = tracking.salts_retries().try_begin(match_id, tracking.clock().mono());
  if (!turn) {
    log::debug(kMatchesTarget, "match {}: salts POST waits (one in flight or failed a moment ago)", match_id);
    return;
  }
  auto posted = backend::backend_request("POST", match_data_url("/v1/matches/salts"),
                                         salts_submission_body(match_id, cluster_id, metadata_salt), false);
  if (!posted) {
    // The clock is read again because the request blocks: the wait runs from the moment of
    // failure, not from the start of the try.
    turn->failed(tracking.clock().mono());
    log::warn(kMatchesTarget, "match {}: deadlock-api salts POST failed: {}", match_id, posted.error());
    ledger_match_stage(work, match_id, "salts", false, Json{{"error", posted.error()}});
    return;
  }
  turn->succeeded();
  log::info(kMatchesTarget, "match {}: deadlock-api salts ingest ok", match_id);
  ledger_match_stage(work, match_id, "salts", true);
  match_record_mark_stage(work, match_id, "deadlockIngested");
  // A match in another status keeps it: its record gets the flag, but no new status, no second
  // event and no poll from here.
  if (status != "played" && status != "unavailable") return;
  (void)match_record_set_status(*store, id, "deadlock_ingested");
  match_status_emit(work.status, id, "deadlock_ingested");
  match_avail_poll_spawn(work, match_id);
}

}  // namespace qm::matches
