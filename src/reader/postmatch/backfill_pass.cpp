/*
 * Fills in what the local records of a match lack, its salts and its metadata file with paths,
 * from the memory of the running game. A pass enters the scan gate, opens the process and notes
 * what is already kept. It then looks for the match's objects, together with the salts if those
 * are unknown, and writes a metadata file from the first object when no paths are cached. The JSON
 * result tells what this pass changed and what is now present. The steps that touch the game come
 * in as BackfillOps, and the real ones share one ScanMemory.
 */
#include "reader/postmatch/backfill_pass.h"

#include <chrono>

#include "reader/core/reader_log.h"
#include "reader/memory/process_memory.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/gzip.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "reader/reflect/proto_object.h"
#include "reader/memory_scans/searches.h"

namespace qm::reader {
namespace {

// The answer when the gate is taken or the process cannot be opened. A pass that ran and found
// nothing says scanned true instead.
Json not_scanned() { return Json{{"scanned", false}}; }

// The cluster alone decides: a record whose salts lack it, or hold null there, counts as unknown
// even if other salts are filled in.
bool salts_known(const Json& enrich) {
  const Json* salts = enrich.is_object() ? json_member(enrich, "salts") : nullptr;
  if (!salts || !salts->is_object()) return false;
  const Json* cluster = json_member(*salts, "cluster");
  return cluster && !cluster->is_null();
}

// A cached file that is empty or has no paths counts as missing, so the pass tries to write it
// again.
bool cached_paths(std::uint64_t match_id) {
  auto bytes = cached_metadata_bytes(match_id);
  return bytes && !bytes->empty() && match_metadata_has_paths(*bytes);
}

void anchor_salts_cache(const BackfillOps& ops, std::atomic<std::uint64_t>& anchor, std::uint32_t pid,
                        std::uint64_t client_base, std::uint64_t node) {
  // Zero stands for no anchor yet. A hit is stored and spares later passes this scan, while a miss
  // leaves zero so that the next call tries again.
  if (anchor.load() != 0) return;
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::uint64_t> found = ops.anchor_scan(pid, client_base, node);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (found) {
    anchor.store(*found);
    log::info(kReaderTarget, "salts cache anchored @ {:#x} in {:.2f}s (node {:#x})", *found, seconds, node);
  } else {
    log::info(kReaderTarget, "salts cache anchor MISS in {:.2f}s (node {:#x})", seconds, node);
  }
}

// The remembered regions first; the whole game when they are gone or stale,
// whose hits become the remembered regions.
std::vector<std::uint64_t> resident_objects(const BackfillOps& ops, std::uint32_t pid, std::uint64_t match_id) {
  ScanAnchors& anchors = ops.scan_memory->anchors;
  const std::vector<ScanRegion> remembered = anchors.get(kMatchesAnchorKind);
  if (!remembered.empty()) {
    std::vector<std::uint64_t> hits = ops.objects_in(pid, remembered, match_id);
    if (!hits.empty()) return hits;
  }
  auto scan = ops.objects_everywhere(pid, match_id);
  // A scan that could not run looks to the caller like one without hits.
  if (!scan) return {};
  // Only a scan with hits replaces the remembered regions; an empty one leaves them as they were.
  if (!scan->hits.empty()) anchors.put(kMatchesAnchorKind, anchor_regions_of(scan->regions, scan->hits));
  return std::move(scan->hits);
}

// True when a metadata file with paths was written.
bool write_paths(const BackfillOps& ops, MemoryRead& memory, std::uint64_t address, std::uint64_t client_base,
                 std::uint64_t match_id) {
  const std::vector<std::uint8_t> bytes = ops.serialize(memory, address, client_base);
  // Both checks come before the write, so bytes that fail them leave the file already on disk
  // untouched.
  if (!match_metadata_validate(bytes) || !match_metadata_has_paths(bytes)) return false;
  auto compressed = gzip_compress(bytes, 9);
  if (!compressed) return false;
  // A file that did not reach the disk is no path: the worker would report
  // a bundle that is not there.
  return metadata_cache_write(metadata_pb_file(match_id), *compressed).has_value();
}

Json result_of(bool salts_changed, bool paths_changed, bool paths_present, const Json& enrich) {
  const Json* salts = enrich.is_object() ? json_member(enrich, "salts") : nullptr;
  // A record without salts gives null for the cluster, both salts and both through fields, so the
  // result has the same keys either way.
  auto copied = [&](const char* key) {
    return salts && salts->is_object() ? json_member_or_null(*salts, key) : Json(nullptr);
  };
  return Json{{"scanned", true},
              {"salts_changed", salts_changed},
              {"paths_changed", paths_changed},
              {"salts_done", salts_known(enrich)},
              {"paths_present", paths_present},
              {"cluster", copied("cluster")},
              {"replay_salt", copied("replay_salt")},
              {"metadata_salt", copied("metadata_salt")},
              {"valid_through", copied("valid_through")},
              {"processing_through", copied("processing_through")}};
}

}  // namespace

// Each lambda that uses the scan memory holds a shared pointer to it, so it lives as long as the
// operations do.
BackfillOps backfill_ops_real(std::shared_ptr<ScanMemory> scan_memory) {
  BackfillOps ops;
  ops.scan_memory = scan_memory;
  ops.open = [](std::uint32_t pid) -> std::unique_ptr<MemoryRead> {
    ReadResult<ProcessMemory> opened = game_process_open_for_read(pid);
    if (!opened) return nullptr;
    return std::make_unique<ProcessMemory>(std::move(*opened));
  };
  ops.salts_scan = [scan_memory](std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
    return region_scan_salts_validated(*scan_memory, pid, client_base, match_id);
  };
  ops.anchor_scan = [scan_memory](std::uint32_t pid, std::uint64_t client_base, std::uint64_t node) {
    return region_scan_salts(*scan_memory, pid, client_base, node);
  };
  ops.objects_in = [scan_memory](std::uint32_t pid, std::span<const ScanRegion> regions, std::uint64_t match_id) {
    ReadResult<ProcessMemory> opened = game_process_open_for_read(pid);
    // A process that cannot be opened gives no hits, which sends resident_objects on to the scan
    // of the whole game.
    if (!opened) return std::vector<std::uint64_t>{};
    return region_scan_objects(scan_memory->overlay, *opened, regions, match_id);
  };
  ops.objects_everywhere = [scan_memory](std::uint32_t pid, std::uint64_t match_id) -> Result<ObjectsScan> {
    auto scan = TRY(scan_process_open(pid));
    std::vector<std::uint64_t> hits = region_scan_objects(scan_memory->overlay, scan.memory, scan.regions, match_id);
    // The regions are moved out only now because the search above still needed them. They travel
    // with the hits so that the regions can be remembered.
    return ObjectsScan{std::move(scan.regions), std::move(hits)};
  };
  ops.serialize = [scan_memory](MemoryRead& memory, std::uint64_t address, std::uint64_t client_base) {
    const ImageRange image = scan_memory->client_image(client_base);
    return match_info_object_serialize(scan_memory->overlay, memory, address, image.lo, image.hi);
  };
  return ops;
}

Json postmatch_backfill_pass(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id,
                             const BackfillOps& ops) {
  ScanGate& gate = ops.gate ? *ops.gate : scan_gate();
  // The guard is held until the pass returns, on the early return as well, so the gate stays
  // entered during all the scans and writes.
  std::optional<ScanGuard> guard = gate.try_enter(kBackfillScanName);
  if (!guard) return not_scanned();
  const std::unique_ptr<MemoryRead> memory = ops.open(pid);
  if (!memory) return not_scanned();

  // Both states are taken before anything is written, so the result can tell what this pass added
  // from what was there.
  const bool had_salts = salts_known(enrich_record_load(match_id));
  const bool has_paths = cached_paths(match_id);

  bool salts_changed = false;
  std::vector<std::uint64_t> objects;
  if (!had_salts) {
    MatchSaltsFound found = ops.salts_scan(pid, client_base, match_id);
    if (found.salts) {
      (void)salts_enrich_write(match_id, salts_json(found.salts->record, match_id));
      salts_changed = true;
      anchor_salts_cache(ops, ops.scan_memory->salts_cache_anchor, pid, client_base, found.salts->node);
    }
    // The salts scan also brings the match objects it met, which are used even when it found no
    // salts, so no second search is made.
    objects = std::move(found.match_infos);
  } else {
    objects = resident_objects(ops, pid, match_id);
  }

  bool paths_changed = false;
  bool paths_present = has_paths;
  // Only the first object is tried. Paths already cached leave present true and changed false;
  // otherwise both take the outcome of the write.
  if (!has_paths && !objects.empty()) paths_present = paths_changed = write_paths(ops, *memory, objects.front(), client_base, match_id);

  (void)cache_index_update(match_id);
  // The record is loaded again so that the salts reported are those now stored, not those read at
  // the start.
  return result_of(salts_changed, paths_changed, paths_present, enrich_record_load(match_id));
}

}  // namespace qm::reader
