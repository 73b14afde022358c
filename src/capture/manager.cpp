#include "capture/manager.h"

#include "util/thread.h"

namespace qm::capture {

Result<std::shared_ptr<CaptureManager>> capture_manager_new() {
  auto manager = std::make_shared<CaptureManager>();
  try {
    manager->clip_store = clip_store_open();
  } catch (const ClipStoreUnavailable& e) {
    return Err(e.what());
  }
  auto [sender, receiver] = channel<Json>();
  manager->commands = std::move(sender);
  auto receiving = std::make_shared<Receiver<Json>>(std::move(receiver));
  // Until the worker lands, requests are taken and dropped so no sender waits.
  TRY(spawn_thread("obs-capture", [receiving] {
    while (receiving->recv()) {
    }
  }));
  return manager;
}

}  // namespace qm::capture
