#include "ingest/paste_watch.h"
#include "reader/reader.h"

namespace qm::ingest {
namespace {

std::optional<std::vector<std::uint64_t>> probe_objects(const reader::ReflectionOverlay& live, std::uint32_t pid,
                                                        std::span<const reader::ScanRegion> regions, MatchId match_id) {
  reader::ReadResult<reader::ProcessMemory> opened = reader::game_process_open_for_read(pid);
  if (!opened) {
    reader::reader_error_drop(std::move(opened));
    return std::nullopt;
  }
  return reader::region_scan_objects(live, *opened, regions, match_id);
}

}  // namespace

PasteWatchOps paste_watch_ops_real(std::shared_ptr<reader::ScanMemory> scans) {
  PasteWatchOps ops;
  ops.gate = &reader::scan_gate();
  ops.anchors = [scans](std::string_view kind) { return scans->anchors.get(kind); };
  ops.probe = [scans](std::uint32_t pid, std::span<const reader::ScanRegion> regions, MatchId match_id) {
    return probe_objects(scans->overlay, pid, regions, match_id);
  };
  ops.scoreboard = [scans](std::uint32_t pid) { return reader::region_scan_scoreboard(*scans, pid); };
  ops.capture = reader::metadata_capture_over(scans);
  ops.ingest = paste_watch_ingest;
  return ops;
}

void paste_watch_tick(const std::shared_ptr<IngestShared>& shared, std::uint64_t client_base, std::uint32_t pid) {
  paste_watch_tick(shared, client_base, pid, paste_watch_ops_real(shared->work.matches.scans()));
}

}  // namespace qm::ingest
