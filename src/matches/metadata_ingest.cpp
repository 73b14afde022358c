/*
 * Takes a match's metadata through a series of gates to one upload, and brings the answer back
 * into the stored record. The gates come first: a store, a record that is not yet available, the
 * claim on the match, then players and the right match id. After them the record is enriched, the
 * body is built and the post is sent. The answer either completes the record or leaves the rest to
 * the availability poll.
 */
#include "matches/metadata_ingest.h"

#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "backend/request.h"
#include "backend/response_cache.h"
#include "matches/avail_poll.h"
#include "matches/availability.h"
#include "matches/enrich.h"
#include "matches/log_target.h"
#include "matches/payload_arrays.h"
#include "matches/record_store.h"
#include "matches/shape_fill.h"
#include "matches/stages.h"
#include "matches/tracking.h"
#include "reader/core/reader_scans.h"
#include "reader/metadata/gzip.h"
#include "reader/reflect_live/overlay.h"
#include "store/app_store.h"
#include "util/json_depth.h"

namespace qm::matches {
namespace {

constexpr std::string_view kMetadataMessage = "CMsgMatchMetaDataContents";
constexpr int kUploadGzipLevel = 6;

// The result points into `metadata`, so it is good only while that document lives unchanged. Null
// covers a missing or non-object match_info and a missing, non-array or empty players list.
const Json* match_info_with_players(const Json& metadata) {
  const Json* info = json_member(metadata, "match_info");
  if (!info || !info->is_object()) return nullptr;
  const Json* players = json_member(*info, "players");
  return players && players->is_array() && !players->empty() ? info : nullptr;
}

// Warns and writes a failed stage to the ledger, but does not stop the ingest. A payload without
// problems leaves no entry.
void report_hollow_arrays(const MatchWork& work, std::uint64_t match_id, const Json& match_info) {
  const PayloadArrays arrays = payload_arrays_measure(match_info);
  const std::vector<std::string> problems = payload_array_problems(arrays);
  if (problems.empty()) return;
  log::warn(kMatchesTarget,
            "match {}: ingest payload has hollow numeric arrays ({}) — CC score / MVP will be wrong for this match",
            match_id, fmt::join(problems, "; "));
  ledger_match_stage(work, match_id, "payload_arrays", false, payload_arrays_detail(arrays, problems));
}

// The upload body: the shaped tree as compact text, gzipped. The tree runs
// to megabytes with paths, so it moves from one step to the next.
Result<std::string> upload_body(const reader::ReflectionOverlay& live, const Json& metadata) {
  const Json filled = json_shape_fill(live, metadata, kMetadataMessage, kShapeDepth);
  const std::string text = json_dump(json_int64_text_normalize(live, filled, kMetadataMessage));
  auto gz = TRY(reader::gzip_compress(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kUploadGzipLevel));
  return std::string(gz.begin(), gz.end());
}

bool upload(const MatchWork& work, std::uint64_t match_id, std::string body) {
  // Read before the body is moved into the request, since a moved-from string has no dependable
  // size.
  const std::size_t gz_bytes = body.size();
  auto answer = backend::backend_post_with_content_type(fmt::format("/match/metadata-ingest?matchId={}", match_id),
                                                        std::move(body));
  if (!answer) {
    log::warn(kMatchesTarget, "match {}: instant metadata ingest failed: {}", match_id, answer.error());
    ledger_match_stage(work, match_id, "quillmarsh_ingest", false, Json{{"error", answer.error()}, {"gzBytes", gz_bytes}});
    return false;
  }
  log::info(kMatchesTarget, "match {}: instant metadata ingest ok ({} KiB gz)", match_id, gz_kib(gz_bytes));
  ledger_match_stage(work, match_id, "quillmarsh_ingest", true, Json{{"gzBytes", gz_bytes}});
  match_record_mark_stage(work, match_id, "quillmarshIngested");
  // The post has succeeded by now, so a reply that does not parse is no upload failure; it falls
  // through to the poll below.
  auto reply = json_parse_untrusted(*answer);
  if (reply && match_record_merge_backend(work, match_id, *reply)) {
    // Stored only when the merge reports success, so the answer for an unfinished match is not
    // cached here.
    backend::response_cache_store_get(match_id, *answer);
    return true;
  }
  match_avail_poll_spawn(work, match_id);
  return false;
}

}  // namespace

bool match_metadata_ingest(const MatchWork& work, std::uint64_t match_id, const Json& metadata) {
  auto store = work.store;
  if (!store) return false;
  auto record = match_record_load(*store, std::to_string(match_id));
  if (!record) return false;
  if (json_string(*record, "status") == "available") return true;

  // Held in a local until the function returns, so it covers the checks, the enrichment and the
  // whole upload.
  auto claim = work.tracking().ingest_inflight().claim(match_id);
  if (!claim) {
    log::debug(kMatchesTarget, "match {}: metadata ingest already in flight, skipping duplicate", match_id);
    return false;
  }
  const Json* match_info = match_info_with_players(metadata);
  if (!match_info) return false;
  // The upload goes out under this match's id: a cached or downloaded file
  // of another match must not become this match at the backend.
  if (metadata_of_another_match(match_id, *match_info)) return false;

  report_hollow_arrays(work, match_id, *match_info);
  // Done before the body is built, so a failed compression or upload does not skip the enrichment.
  match_record_enrich_from_metadata(work, match_id, metadata);
  auto body = upload_body(reader::scan_memory_tables(*work.scans()), metadata);
  if (!body) return false;
  return upload(work, match_id, std::move(*body));
}

}  // namespace qm::matches
