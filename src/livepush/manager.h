#pragma once
// Managed state of live match reports: the sending end of the channel served by the
// "live-push" thread, which the constructor starts.
#include <atomic>
#include <memory>

#include "util/channel.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::livepush {

struct LivePushManager {
  Sender<Json> commands;
  std::atomic<bool> connected{false};
  std::atomic<bool> enabled{false};
};

// Fails only when the worker thread cannot be started.
Result<std::shared_ptr<LivePushManager>> livepush_manager_new();

}  // namespace qm::livepush
