/*
 * Reads, changes and rewrites the per-match JSON record, and works out from it and the cached
 * metadata file whether the match's bundle is complete. Each writer takes the cache lock, loads
 * the record or its default, sets its own keys and stores the whole record, so keys it does not
 * touch survive. Setting bans or salts leaves the completeness flags as they were;
 * match_bundle_state derives them again from what is on disk.
 */
#include "reader/metadata/enrich_record.h"

#include "reader/metadata/cache_files.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "reader/replay/ban_scan.h"
#include "util/text.h"

namespace qm::reader {
namespace {

// The same keys in the same order as salts_json writes for known salts, so the object keeps one
// shape either way.
Json null_salts() {
  Json salts = Json::object();
  for (const char* key : {"cluster", "metadata_salt", "replay_salt", "valid_through", "processing_through", "meta_url"})
    salts[key] = nullptr;
  return salts;
}

// The record to change: a stored value that is no object cannot carry keys
// and gives way to the default.
Json record_to_change(std::uint64_t match_id) {
  Json record = enrich_record_load(match_id);
  if (!record.is_object()) record = enrich_record_default();
  return record;
}

bool has_non_null(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const Json* value = json_member(object, key);
  return value != nullptr && !value->is_null();
}

}  // namespace

Json enrich_record_default() {
  Json record = Json::object();
  record["salts"] = null_salts();
  record["bans"] = nullptr;
  record["complete"] = {{"metadata", false}, {"salts", false}, {"paths", false}, {"bans", false}};
  record["bundle_ready"] = false;
  return record;
}

Json enrich_record_load(std::uint64_t match_id) {
  if (auto stored = metadata_cache_read(enrich_record_file(match_id))) return std::move(*stored);
  return enrich_record_default();
}

Result<void> enrich_record_set_bans(std::uint64_t match_id, std::optional<std::span<const std::uint32_t>> bans) {
  auto lock = metadata_cache_lock();
  Json record = record_to_change(match_id);
  // An empty span and no span differ: the first stores [], which match_bundle_state counts as
  // known bans, the second stores null, which it counts as unknown.
  if (bans) {
    Json list = Json::array();
    for (std::uint32_t hero : *bans) list.push_back(hero);
    record["bans"] = std::move(list);
  } else {
    record["bans"] = nullptr;
  }
  return metadata_cache_write_json(enrich_record_file(match_id), record);
}

std::string meta_url(std::uint32_t cluster, std::uint64_t match_id, std::uint32_t metadata_salt) {
  // The metadata file lies beside the replay, named by the metadata salt.
  std::string url = replay_url(replay_host_pattern(), cluster, match_id, metadata_salt);
  constexpr std::string_view kReplaySuffix = ".dem.bz2";
  // The last eight characters are replaced without a look at them, so replay_url has to end in
  // ".dem.bz2"; a URL ending in "55.dem.bz2" then ends in "55.meta.bz2".
  url.replace(url.size() - kReplaySuffix.size(), kReplaySuffix.size(), ".meta.bz2");
  return url;
}

Json salts_json(const std::optional<SaltsRecord>& salts, std::uint64_t match_id) {
  if (!salts || salts->result != 1) return null_salts();
  Json out = Json::object();
  out["cluster"] = salts->cluster;
  out["metadata_salt"] = salts->metadata_salt;
  out["replay_salt"] = salts->replay_salt;
  out["valid_through"] = salts->valid_through;
  out["processing_through"] = salts->processing_through;
  out["meta_url"] = meta_url(salts->cluster, match_id, salts->metadata_salt);
  return out;
}

Result<void> salts_enrich_write(std::uint64_t match_id, const Json& salts) {
  auto lock = metadata_cache_lock();
  Json record = record_to_change(match_id);
  // Replaces the salts object whole, so all-null salts wipe out values stored earlier.
  record["salts"] = salts;
  return metadata_cache_write_json(enrich_record_file(match_id), record);
}

Result<Json> match_bundle_state(std::uint64_t match_id) {
  auto lock = metadata_cache_lock();
  bool metadata = false;
  bool paths = false;
  // Metadata counts as present only when the file decompresses whole; otherwise both flags stay
  // false.
  if (auto contents = cached_metadata_bytes(match_id)) {
    metadata = true;
    paths = match_metadata_has_paths(*contents);
  }
  Json record = record_to_change(match_id);
  const Json* salts = json_member(record, "salts");
  // The cluster can stand for all the salts because salts_json fills either all six keys or none.
  const bool salts_known = salts != nullptr && has_non_null(*salts, "cluster");
  const bool bans_known = has_non_null(record, "bans");
  const bool ready = metadata && salts_known && paths && bans_known;
  record["complete"] = {{"metadata", metadata}, {"salts", salts_known}, {"paths", paths}, {"bans", bans_known}};
  record["bundle_ready"] = ready;
  // A failed write returns here, so the caller gets an error and no state.
  TRY(metadata_cache_write_json(enrich_record_file(match_id), record));

  Json state = Json::object();
  state["paths_present"] = paths;
  state["bans"] = json_member_or_null(record, "bans");
  // A single bool here, while the record's own "complete" is an object of four flags. With only
  // the bans missing, the record shows three true flags and this is false.
  state["complete"] = ready;
  return state;
}

}  // namespace qm::reader
