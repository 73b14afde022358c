#pragma once
// The blocking exchange every caller of the capture engine performs: send
// one request with a reply channel of its own, then wait for the one answer
// without a time limit (the engine bounds its own slow steps).
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "capture/engine/capture_request.h"

namespace qm::capture {

// `make` builds the request around the reply sender it is given.
template <typename T, typename Make>
Result<T> capture_engine_exchange(const CaptureSender& sender, Make make) {
  auto [reply, answer] = channel<Result<T>>();
  if (!sender.send(CaptureRequest{make(std::move(reply))})) return Err(std::string(kEngineGone));
  std::optional<Result<T>> value = answer.recv();
  if (!value) return Err(std::string(kEngineDroppedReply));
  return std::move(*value);
}

Result<std::filesystem::path> recording_start_request(const CaptureSender& sender, std::filesystem::path path);
Result<std::filesystem::path> recording_stop_request(const CaptureSender& sender);
Result<void> capture_stop_request(const CaptureSender& sender);
// Never an error: without an engine, a stopped status that names why.
CaptureStatus capture_status_request(const CaptureSender& sender);
// Fire and forget; a missing engine is not an error.
void capture_health_check_send(const CaptureSender& sender, std::uint64_t elapsed_seconds);

// The status of an engine that cannot answer.
CaptureStatus capture_status_unreachable(std::string reason);
// <capture folder>/clips as text, undecodable bytes replaced.
std::string capture_clip_dir_text(const std::filesystem::path& capture_dir);

}  // namespace qm::capture
