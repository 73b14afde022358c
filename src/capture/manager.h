#pragma once
// Managed state of the capture engine: the sending end of the channel served by the
// "obs-capture" thread, which the constructor starts.
#include <atomic>
#include <memory>

#include "util/channel.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::capture {

struct CaptureManager {
  Sender<Json> commands;
  std::atomic<bool> connected{false};
  std::atomic<bool> enabled{false};
};

// Fails only when the worker thread cannot be started.
Result<std::shared_ptr<CaptureManager>> capture_manager_new();

}  // namespace qm::capture
