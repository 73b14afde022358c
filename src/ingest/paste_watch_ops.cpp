#include "ingest/paste_watch.h"
#include "reader/memory/process_memory.h"
#include "reader/metadata/metadata_capture.h"
#include "reader/postmatch/salts_anchor.h"
#include "reader/scan/anchor_store.h"
#include "reader/scan/match_info.h"
#include "reader/scan/salts_scans.h"
#include "util/thread.h"

namespace qm::ingest {
namespace {

std::optional<std::vector<std::uint64_t>> probe_objects(std::uint32_t pid, std::span<const reader::ScanRegion> regions,
                                                        MatchId match_id) {
  reader::ReadResult<reader::ProcessMemory> opened = reader::game_process_open_for_read(pid);
  if (!opened) {
    reader::reader_error_drop(std::move(opened));
    return std::nullopt;
  }
  return reader::region_scan_objects(*opened, regions, match_id);
}

reader::ResidentMatch resident_match(std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
  reader::MatchSaltsFound found = reader::region_scan_salts_validated(pid, client_base, match_id);
  reader::ResidentMatch resident{std::move(found.match_infos), std::nullopt, 0};
  if (found.salts) {
    resident.salts = found.salts->record;
    resident.salts_node = found.salts->node;
  }
  return resident;
}

Json capture_metadata(std::uint32_t pid, std::uint64_t client_base, MatchId match_id) {
  const reader::CaptureContext context{
      reader::scan_gate(), reader::salts_cache_anchor(),
      reader::CaptureScans{resident_match, reader::region_scan_salts, reader::players_summary_read}};
  return reader::metadata_capture(context, pid, client_base, match_id);
}

}  // namespace

PasteWatchOps paste_watch_ops_real() {
  PasteWatchOps ops;
  ops.gate = &reader::scan_gate();
  ops.anchors = reader::scan_anchor_get;
  ops.probe = probe_objects;
  ops.scoreboard = reader::region_scan_scoreboard;
  ops.capture = capture_metadata;
  ops.ingest = paste_watch_ingest;
  ops.spawn = [](std::string name, std::function<void()> body) { return spawn_thread(std::move(name), std::move(body)); };
  return ops;
}

}  // namespace qm::ingest
