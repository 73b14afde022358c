/*
 * Answers for a match from the cache when the cached copy still decodes, and otherwise reads it
 * out of the running game while holding the scan gate. A capture opens the process, locates the
 * match, serializes the first MatchInfo object found, and validates the bytes. Only then does it
 * write the cache and turn those same bytes into JSON. Each step that fails ends the capture with
 * a JSON error object, apart from the cache writes and the search for the salts anchor, which do
 * not affect the answer.
 */
#include "reader/metadata/metadata_capture.h"

#include <chrono>

#include "reader/core/reader_log.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/gzip.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "reader/reflect/proto_object.h"
#include "reader/memory_scans/match_info.h"
#include "reader/memory_scans/salts_scans.h"

namespace qm::reader {
namespace {

Json error_result(std::string text) { return Json{{"error", std::move(text)}}; }

// Runs whatever the capture then finds: knowing the cache's anchor lets the
// history watcher follow new salts without a scan of its own.
void anchor_salts_cache(const CaptureContext& context, std::uint32_t pid, std::uint64_t client_base,
                        std::uint64_t node) {
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::uint64_t> anchor = context.scans.salts_anchor(pid, client_base, node);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (anchor) {
    // Only a found anchor is stored. After a miss the value stays as it was, and while that is 0
    // the next capture that finds salts tries again.
    context.scan_memory.salts_cache_anchor.store(*anchor);
    log::info(kReaderTarget, "salts cache anchored @ {:#x} in {:.2f}s (node {:#x}, on-demand capture)", *anchor,
              seconds, node);
  } else {
    log::info(kReaderTarget, "salts cache anchor MISS in {:.2f}s (node {:#x}, on-demand capture)", seconds, node);
  }
}

// Write failures are logged where they happen and do not stop the others:
// the captured match is good whatever the disk does.
void cache_capture(const CaptureContext& context, MemoryRead& memory, std::uint64_t address, std::uint64_t match_id,
                   const ResidentMatch& found, std::span<const std::uint8_t> bytes) {
  // A failed compression skips only this file; the salts and the index entry are still written.
  if (auto compressed = gzip_compress(bytes)) (void)metadata_cache_write(metadata_pb_file(match_id), *compressed);
  const Json salts = salts_json(found.salts, match_id);
  (void)salts_enrich_write(match_id, salts);
  const Result<Json> state = match_bundle_state(match_id);
  (void)cache_index_put(match_id, resident_index_entry(memory, address, match_id,
                                                      context.scans.players_summary(memory, address), salts, state));
}

Json capture_under_gate(const CaptureContext& context, std::uint32_t pid, std::uint64_t client_base,
                        std::uint64_t match_id) {
  ReadResult<ProcessMemory> opened = game_process_open_for_read(pid);
  if (!opened) {
    // The failed open is released here, and its own error text is not passed on to the caller.
    reader_error_drop(std::move(opened));
    return error_result("no reader");
  }
  ProcessMemory& memory = *opened;

  // The anchor search needs a salts node to start from and runs only while no anchor is known. It
  // comes before the check for MatchInfo objects, so a match with resident salts but no resident
  // object can still yield the anchor.
  const ResidentMatch found = context.scans.locate(pid, client_base, match_id);
  if (found.salts && context.scan_memory.salts_cache_anchor.load() == 0)
    anchor_salts_cache(context, pid, client_base, found.salts_node);
  if (found.match_infos.empty())
    return error_result(fmt::format("match {} not resident — open its scoreboard, then scan", match_id));

  // The first object found stands for the match; the empty list has already returned above.
  const std::uint64_t address = found.match_infos.front();
  const ImageRange image = context.scan_memory.client_image(client_base);
  const ReflectionOverlay& live = context.scan_memory.overlay;
  const std::vector<std::uint8_t> bytes = match_info_object_serialize(live, memory, address, image.lo, image.hi);
  // Validation comes before every write, so bytes that fail it leave the cached files untouched.
  if (auto valid = match_metadata_validate(bytes); !valid)
    return error_result("captured metadata failed validation, not cached: " + valid.error());

  cache_capture(context, memory, address, match_id, found, bytes);
  return proto_bytes_to_json(live, bytes, "CMsgMatchMetaDataContents", kProtoDepth);
}

}  // namespace

CaptureScans capture_scans_live(std::shared_ptr<ScanMemory> scan_memory) {
  // Each function holds its own shared pointer, so the scan memory lives as long as any copy of
  // the scans does.
  auto locate = [scan_memory](std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
    MatchSaltsFound found = region_scan_salts_validated(*scan_memory, pid, client_base, match_id);
    // The node stays 0 unless salts are set with it, so callers test the salts before using the
    // node.
    ResidentMatch resident{std::move(found.match_infos), std::nullopt, 0};
    if (found.salts) {
      resident.salts = found.salts->record;
      resident.salts_node = found.salts->node;
    }
    return resident;
  };
  auto salts_anchor = [scan_memory](std::uint32_t pid, std::uint64_t client_base, std::uint64_t node) {
    return region_scan_salts(*scan_memory, pid, client_base, node);
  };
  auto players_summary = [scan_memory](MemoryRead& memory, std::uint64_t match_info) {
    return players_summary_read(scan_memory->overlay, memory, match_info);
  };
  return CaptureScans{locate, salts_anchor, players_summary};
}

Json metadata_capture(const CaptureContext& context, std::uint32_t pid, std::uint64_t client_base,
                      std::uint64_t match_id) {
  // A cached file that no longer decodes to a match would answer for the
  // match forever; it is captured again instead, which replaces it.
  Json cached = cached_metadata_json(context.scan_memory.overlay, match_id);
  // Checked before the gate is entered, so a cached match does not wait for a running scan.
  if (cached.is_object() && cached.contains("match_info")) return cached;

  // Counted as pending from here until the guard goes, so background scans
  // give way while this one waits.
  Result<ScanGuard> guard = context.gate.enter_priority(context.pause);
  if (!guard) return error_result(guard.error());
  return capture_under_gate(context, pid, client_base, match_id);
}

// An rvalue reference moves nothing by itself; moving into a local makes the release happen when
// this function returns.
void reader_error_drop(ReadResult<ProcessMemory>&& opened) {
  ReadResult<ProcessMemory> released = std::move(opened);
  (void)released;
}

}  // namespace qm::reader
