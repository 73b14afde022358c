/*
 * Carries questions from other threads to the capture engine and blocks until the answer is there,
 * the health check excepted. Recording and stop requests go through capture_engine_exchange, while
 * the status request does the same steps by hand because its reply is a bare CaptureStatus with no
 * room for an error.
 */
#include "capture/engine/engine_exchange.h"

#include "capture/store/capture_settings.h"
#include "util/utf8.h"

namespace qm::capture {

Result<std::filesystem::path> recording_start_request(const CaptureSender& sender, std::filesystem::path path) {
  return capture_engine_exchange<std::filesystem::path>(sender, [&](auto reply) {
    // Runs inside the exchange call, so the path is moved out while the parameter still lives.
    return CaptureRequest::StartRecording{std::move(reply), std::move(path)};
  });
}

Result<std::filesystem::path> recording_stop_request(const CaptureSender& sender) {
  return capture_engine_exchange<std::filesystem::path>(
      sender, [](auto reply) { return CaptureRequest::StopRecording{std::move(reply)}; });
}

Result<void> capture_stop_request(const CaptureSender& sender) {
  return capture_engine_exchange<void>(sender, [](auto reply) { return CaptureRequest::Stop{std::move(reply)}; });
}

CaptureStatus capture_status_request(const CaptureSender& sender) {
  auto [reply, answer] = channel<CaptureStatus>();
  if (!sender.send(CaptureRequest{CaptureRequest::Status{std::move(reply)}}))
    return capture_status_unreachable(std::string(kEngineGone));
  std::optional<CaptureStatus> status = answer.recv();
  // The request was accepted, but its reply sender vanished without a value.
  if (!status) return capture_status_unreachable(std::string(kEngineDroppedReply));
  return std::move(*status);
}

void capture_health_check_send(const CaptureSender& sender, std::uint64_t elapsed_seconds) {
  (void)sender.send(CaptureRequest{CaptureRequest::HealthCheck{elapsed_seconds}});
}

CaptureStatus capture_status_unreachable(std::string reason) {
  CaptureStatus status;
  // The other fields keep their defaults, so the status reads as stopped. The folder is resolved
  // here, since no engine can be asked.
  status.clip_dir = capture_clip_dir_text(capture_dir_resolve());
  status.last_error = std::move(reason);
  return status;
}

std::string capture_clip_dir_text(const std::filesystem::path& capture_dir) {
  return utf8_lossy((capture_dir / "clips").native());
}

}  // namespace qm::capture
