#pragma once
// Managed state of the capture engine: the sending end of the channel served
// by the "obs-capture" thread, which the constructor starts, the clip index
// the capture commands share, and the cancel flags of running clip exports.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "capture/clip_store_slot.h"
#include "capture/engine/capture_engine.h"
#include "capture/store/clip_store.h"
#include "util/locked.h"
#include "util/owned_threads.h"
#include "util/result.h"

namespace qm::capture {

struct ExportJobs {
  Locked<std::map<std::string, std::shared_ptr<std::atomic<bool>>>> cancel;  // by job id
  // The "clip-export" threads, one a running export.
  ThreadOwner threads{"clip-exports"};
};

struct CaptureManager {
  // Kept for the whole run, so the engine thread lives as long as the
  // program; callers take a clone (capture_engine_sender).
  Locked<CaptureSender> engine_sender;
  // clips.db, opened once at start-up, off the caller's thread; every
  // command of the clip library works on this one connection under its lock.
  ClipStoreSlot clip_store;
  std::shared_ptr<ExportJobs> export_jobs = std::make_shared<ExportJobs>();
  // "obs-capture". Its stop closes the engine's channel; the engine then
  // ends the capture and its thread.
  ThreadOwner threads{"capture-engine"};
};

// Starts the engine thread, then the opening of the clip index, and returns
// without waiting for it. Fails when the engine thread cannot be started.
Result<std::shared_ptr<CaptureManager>> capture_manager_new(CaptureEngineDeps deps = {});

CaptureSender capture_engine_sender(CaptureManager& manager);

// At exit: ends the capture (the recording file is closed properly) and
// waits at most `limit` for it; false when the engine did not answer in time.
bool capture_engine_shutdown(CaptureManager& manager, std::chrono::milliseconds limit);

}  // namespace qm::capture
