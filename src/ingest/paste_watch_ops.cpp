/*
 * Binds the watch's operations to the real game scans and the process-wide gate. The closures hold
 * one ScanMemory by shared pointer, so it stays alive on the watch thread after the tick that
 * built them has returned.
 */
#include "ingest/paste_watch.h"

#include "matches/match_work.h"
#include "reader/postmatch/capture_from_game.h"

namespace qm::ingest {

PasteWatchOps paste_watch_ops_real(std::shared_ptr<reader::ScanMemory> scans) {
  PasteWatchOps ops;
  ops.gate = &reader::scan_gate();
  ops.anchors = [scans](std::string_view kind) { return reader::scan_anchors_get(*scans, kind); };
  ops.probe = [scans](std::uint32_t pid, std::span<const reader::ScanRegion> regions, MatchId match_id) {
    return reader::match_objects_probe(*scans, pid, regions, match_id);
  };
  ops.scoreboard = [scans](std::uint32_t pid) { return reader::region_scan_scoreboard(*scans, pid); };
  ops.capture = reader::metadata_capture_over(scans);
  ops.ingest = paste_watch_ingest;
  // `spawn` stays empty, which makes the watch start its threads through the ingest state.
  return ops;
}

void paste_watch_tick(const std::shared_ptr<IngestShared>& shared, std::uint64_t client_base, std::uint32_t pid) {
  paste_watch_tick(shared, client_base, pid, paste_watch_ops_real(shared->work.matches.scans()));
}

}  // namespace qm::ingest
