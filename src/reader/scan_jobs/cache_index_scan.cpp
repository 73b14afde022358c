/*
 * Refreshes the stored match index from the matches found resident in the running game. The job
 * takes the scan gate and opens the process, and if either fails it answers with the index as
 * stored. Otherwise it scans for scoreboard objects and passes each hit through one step that
 * settles the salts, captures the metadata and rebuilds the index entry. The vector loaded from
 * the cache is the state these steps share: old entries supply salts, then make way for new ones.
 * The sorted result is both written back and returned.
 */
#include "reader/scan_jobs/cache_index_scan.h"

#include <string>
#include <vector>

#include "reader/core/reader_log.h"
#include "reader/scan_jobs/job_support.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/gzip.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "reader/reflect/proto_object.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/salts_scans.h"
#include "reader/memory_scans/scan_memory.h"
#include "reader/memory_scans/scan_gate.h"

namespace qm::reader {
namespace {

Json cached_index() { return cached_document_or(kCacheIndexFile, Json::array()); }

// The indexed salts when they carry a cluster; else a fresh reading.
Json salts_for(ScanMemory& scans, const std::vector<Json>& index, const std::string& id, std::uint32_t pid,
               std::uint64_t client_base, std::uint64_t match_id) {
  // Only the first entry of the match counts: when it lacks a cluster the loop stops, and the
  // memory scan below supplies the salts instead.
  for (const Json& entry : index) {
    if (!entry.is_object() || json_string(entry, "match_id") != id) continue;
    const Json* salts = json_member(entry, "salts");
    if (salts && salts->is_object() && !json_member_or_null(*salts, "cluster").is_null()) return *salts;
    break;
  }
  return salts_json(region_scan_salts_resolve(scans, pid, client_base, match_id), match_id);
}

std::string json_text(const Json& object, const char* key) { return json_dump(json_member_or_null(object, key)); }

// A stored copy with paths stays; one without is replaced only by a valid
// capture with paths; an invalid capture is never stored.
void capture_metadata(const ReflectionOverlay& live, MemoryRead& memory, std::uint64_t object, std::uint64_t match_id,
                      ImageRange image) {
  // Remembered because a capture without paths is still worth storing when there is no copy yet,
  // but not as a replacement for one.
  const bool stored = metadata_cache_read_pb(match_id).has_value();
  if (stored) {
    auto bytes = cached_metadata_bytes(match_id);
    if (bytes && match_metadata_has_paths(*bytes)) return;
  }
  const std::vector<std::uint8_t> captured = match_info_object_serialize(live, memory, object, image.lo, image.hi);
  // Checked before anything is written, so a half-read object leaves the cache as it was.
  if (auto valid = match_metadata_validate(captured); !valid) {
    log::warn(kReaderTarget, "match {}: not caching invalid metadata ({})", match_id, valid.error());
    return;
  }
  if (stored && !match_metadata_has_paths(captured)) return;
  if (auto compressed = gzip_compress(captured)) (void)metadata_cache_write(metadata_pb_file(match_id), *compressed);
}

void index_resident(ScanMemory& scans, std::vector<Json>& index, MemoryRead& memory, std::uint32_t pid,
                    std::uint64_t client_base, const ScoreboardHit& hit) {
  const std::string id = std::to_string(hit.match_id);
  // Must run before the old entry is erased below, since that entry may hold the salts that spare
  // a memory scan.
  const Json salts = salts_for(scans, index, id, pid, client_base, hit.match_id);
  log::info(kReaderTarget, "resident match {}: cluster(cid)={} metadata_salt(mid)={} replay_salt={}", hit.match_id,
            json_text(salts, "cluster"), json_text(salts, "metadata_salt"), json_text(salts, "replay_salt"));
  capture_metadata(scans.overlay, memory, hit.object, hit.match_id, scans.client_image(client_base));
  (void)salts_enrich_write(hit.match_id, salts);
  // Read after the capture and the salts write above, so the state is not older than what they
  // stored.
  const Result<Json> state = match_bundle_state(hit.match_id);
  Json entry = resident_index_entry(memory, hit.object, hit.match_id,
                                    players_summary_read(scans.overlay, memory, hit.object), salts, state);
  // Dropping the match's earlier entry before appending keeps one entry per match, however often
  // the job runs.
  std::erase_if(index, [&](const Json& kept) { return !index_entry_is_other_match(hit.match_id, kept); });
  index.push_back(std::move(entry));
}

}  // namespace

Json cache_index_scan_job(ScanMemory& scans, std::uint32_t pid, std::uint64_t client_base) {
  // Held until the job returns, so the gate stays taken through the scan and the write of the
  // index.
  std::optional<ScanGuard> guard = scan_gate().try_enter_background(kCacheIndexScanName);
  if (!guard) return cached_index();
  std::optional<ProcessMemory> memory = job_process_open(pid);
  if (!memory) return cached_index();

  auto resident = region_scan_scoreboard(scans, pid);
  std::vector<Json> index = cache_index_load();
  // A failed scan is not an error here: the loaded index is still sorted, stored and returned,
  // without new entries.
  if (resident) {
    for (const ScoreboardHit& hit : *resident) index_resident(scans, index, *memory, pid, client_base, hit);
  }
  // Needed because rebuilt entries were appended at the end, whatever their place in the order.
  match_index_sort(index);
  Json document(std::move(index));
  (void)metadata_cache_write_json(kCacheIndexFile, document);
  return document;
}

}  // namespace qm::reader
