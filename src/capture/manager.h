#pragma once
// Managed state of the capture engine: the sending end of the channel served by the
// "obs-capture" thread, which the constructor starts, and the clip index the
// capture commands share.
#include <atomic>
#include <memory>

#include "capture/store/clip_store.h"
#include "util/channel.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::capture {

struct CaptureManager {
  Sender<Json> commands;
  // clips.db, opened once at start-up; every command of the clip library
  // works on this one connection under its lock.
  std::shared_ptr<ClipStore> clip_store;
  std::atomic<bool> connected{false};
  std::atomic<bool> enabled{false};
};

// Fails when the worker thread cannot be started, or when not even an index
// in memory can be had for the clips.
Result<std::shared_ptr<CaptureManager>> capture_manager_new();

}  // namespace qm::capture
