#include "ingest/paste_watch.h"
#include "reader/memory/process_memory.h"
#include "reader/metadata/metadata_capture.h"
#include "reader/postmatch/capture_from_game.h"
#include "reader/scan/anchor_store.h"
#include "util/owned_threads.h"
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

}  // namespace

PasteWatchOps paste_watch_ops_real() {
  PasteWatchOps ops;
  ops.gate = &reader::scan_gate();
  ops.anchors = reader::scan_anchor_get;
  ops.probe = probe_objects;
  ops.scoreboard = reader::region_scan_scoreboard;
  ops.capture = reader::metadata_capture_from_game;
  ops.ingest = paste_watch_ingest;
  ops.spawn = [](std::string name, std::function<void()> body) { return thread_owner("ingest").start(std::move(name), std::move(body)); };
  return ops;
}

}  // namespace qm::ingest
