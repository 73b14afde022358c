#include "capture/manager.h"

namespace qm::capture {

Result<std::shared_ptr<CaptureManager>> capture_manager_new(CaptureEngineDeps deps) {
  auto manager = std::make_shared<CaptureManager>();
  auto [sender, receiver] = channel<CaptureRequest>();
  manager->engine_sender.put(std::move(sender));
  // std::function needs a copyable body: the receiver moves in through a share.
  auto receiving = std::make_shared<Receiver<CaptureRequest>>(std::move(receiver));
  manager->threads.on_stop(receiving->closer());
  TRY(manager->threads.start("obs-capture", [receiving, deps = std::move(deps)] {
    capture_engine_run(std::move(*receiving), deps);
  }));
  manager->clip_store.open_in_background(clip_store_open);
  return manager;
}

CaptureSender capture_engine_sender(CaptureManager& manager) {
  return manager.engine_sender.get();
}

bool capture_engine_shutdown(CaptureManager& manager, std::chrono::milliseconds limit) {
  auto [reply, answer] = channel<Result<void>>();
  if (!capture_engine_sender(manager).send(CaptureRequest{CaptureRequest::Stop{std::move(reply)}})) return true;
  // An answer, or a reply channel the engine dropped, ends the wait early.
  return answer.recv_for(limit).has_value() || answer.disconnected();
}

}  // namespace qm::capture
