/*
 * Answers one request for a match's bans: the stored salts are loaded, the replay is searched with
 * them, and the outcome is stored and returned. Storing happens only after a search that succeeds,
 * and a replay without a ban phase counts as one, kept as an empty list.
 */
#include "reader/scan_jobs/bans_backfill.h"

#include <fmt/format.h>

#include "reader/core/reader_log.h"
#include "reader/scan_jobs/job_support.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/enrich_record.h"

namespace qm::reader {
namespace {

Json reply(bool attempted, Json bans, std::string note) {
  Json out = Json::object();
  out["attempted"] = attempted;
  out["bans"] = std::move(bans);
  out["note"] = std::move(note);
  return out;
}

// The bans stored, then the record's completeness and the index entry
// refreshed from them; their outcomes are not the reply's business.
void store_bans(std::uint64_t match_id, const std::vector<std::uint32_t>& bans) {
  (void)enrich_record_set_bans(match_id, std::span<const std::uint32_t>(bans));
  (void)match_bundle_state(match_id);
  (void)cache_index_update(match_id);
}

}  // namespace

Json bans_backfill_job(std::uint64_t match_id, const BanSearch& search) {
  const Json record = enrich_record_load(match_id);
  const Json salts = record.is_object() ? json_member_or_null(record, "salts") : Json(nullptr);
  const std::uint32_t cluster = json_member_low_u32(salts, "cluster");
  const std::uint32_t replay_salt = json_member_low_u32(salts, "replay_salt");
  // Zero in either number counts as unresolved, and the search is not started.
  if (cluster == 0 || replay_salt == 0) return reply(false, nullptr, "salts not resolved yet");

  BanScan found = search(cluster, match_id, replay_salt);
  // A failed search also answers with attempted false, and the record stays as it was.
  if (!found) return reply(false, nullptr, std::move(found.error()));
  if (!*found) {
    store_bans(match_id, {});
    return reply(true, Json::array(), "replay has no ban phase");
  }
  // The outer layer carries the error and the inner one the absence of a ban phase; both are ruled
  // out by here.
  const std::vector<std::uint32_t>& bans = **found;
  store_bans(match_id, bans);
  log::info(kReaderTarget, "match {}: bans backfilled on demand: [{}]", match_id, fmt::join(bans, ", "));
  return reply(true, Json(bans), "bans found");
}

}  // namespace qm::reader
