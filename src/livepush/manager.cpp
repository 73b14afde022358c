#include "livepush/manager.h"

#include "util/thread.h"

namespace qm::livepush {

Result<std::shared_ptr<LivePushManager>> livepush_manager_new() {
  auto manager = std::make_shared<LivePushManager>();
  auto [sender, receiver] = channel<Json>();
  manager->commands = std::move(sender);
  auto receiving = std::make_shared<Receiver<Json>>(std::move(receiver));
  // Until the worker lands, requests are taken and dropped so no sender waits.
  TRY(spawn_thread("live-push", [receiving] {
    while (receiving->recv()) {
    }
  }));
  return manager;
}

}  // namespace qm::livepush
