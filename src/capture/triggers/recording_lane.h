#pragma once
// The one road by which auto-capture and the record key reach the capture
// engine's recording: a named thread that sends StartRecording,
// StopRecording and Stop one at a time, each after the previous answer came
// back. Callers join it while they hold the auto-capture state lock, at the
// moment the state changes, so the engine sees the requests in the order the
// state changed; their workers then wait for the answers without any lock.
// The engine answers every request (a stop within seconds), so the lane
// never hangs.
#include <filesystem>
#include <functional>
#include <memory>
#include <variant>

#include "capture/engine/capture_request.h"
#include "util/channel.h"
#include "util/owned_threads.h"
#include "util/result.h"

namespace qm::capture {

template <typename T>
using LaneAnswer = Receiver<Result<T>>;

class RecordingLane {
 public:
  // Starts the thread "capture-lane"; `engine` gives a sender of the engine
  // channel for each request. Fails only when the thread cannot start.
  static Result<std::shared_ptr<RecordingLane>> start(std::function<CaptureSender()> engine);

  // Queue one request; never waits. The answer is the engine's, or "capture
  // engine thread is gone" / "capture engine dropped reply".
  LaneAnswer<std::filesystem::path> start_recording(std::filesystem::path path) const;
  LaneAnswer<std::filesystem::path> stop_recording() const;
  LaneAnswer<void> stop_capture() const;
  // How many requests wait behind the one the engine has in hand.
  std::size_t queued() const { return jobs_.queued(); }

  struct StartRecording {
    std::filesystem::path path;
    Sender<Result<std::filesystem::path>> reply;
  };
  struct StopRecording {
    Sender<Result<std::filesystem::path>> reply;
  };
  struct StopCapture {
    Sender<Result<void>> reply;
  };
  using Job = std::variant<StartRecording, StopRecording, StopCapture>;

 private:
  explicit RecordingLane(Sender<Job> jobs) : jobs_(std::move(jobs)) {}
  template <typename T, typename Make>
  LaneAnswer<T> join(Make make) const;

  Sender<Job> jobs_;
  // "capture-lane": ends once the lane is gone (or the program stops) and
  // every queued job is served.
  ThreadOwner threads_{"recording-lane"};
};

// Waits for a lane answer; a lane that went away counts as a gone engine.
template <typename T>
Result<T> lane_wait(LaneAnswer<T>& answer) {
  std::optional<Result<T>> value = answer.recv();
  if (!value) return Err(std::string(kEngineGone));
  return std::move(*value);
}

}  // namespace qm::capture
