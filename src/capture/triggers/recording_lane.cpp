/*
 * Turns calls from several threads into a queue that one thread works through. Each call makes a
 * reply channel, puts its sending end into a job and returns the receiving end; the thread runs
 * the job against the engine and sends the result back through it.
 */
#include "capture/triggers/recording_lane.h"

#include "capture/engine/engine_exchange.h"

namespace qm::capture {
namespace {

void lane_serve(RecordingLane::Job& job, const CaptureSender& engine) {
  std::visit(
      [&](auto& request) {
        using R = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<R, RecordingLane::StartRecording>)
          (void)request.reply.send(recording_start_request(engine, request.path));
        else if constexpr (std::is_same_v<R, RecordingLane::StopRecording>)
          (void)request.reply.send(recording_stop_request(engine));
        else
          (void)request.reply.send(capture_stop_request(engine));
      },
      job);
}

}  // namespace

Result<std::shared_ptr<RecordingLane>> RecordingLane::start(std::function<CaptureSender()> engine) {
  auto [jobs, receiver] = channel<Job>();
  auto lane = std::shared_ptr<RecordingLane>(new RecordingLane(std::move(jobs)));
  auto receiving = std::make_shared<Receiver<Job>>(std::move(receiver));
  lane->threads_.on_stop(receiving->closer());
  // The thread holds the receiver and not the lane, so it does not keep the lane alive. The closer
  // is registered before the start, so a stop can end a blocked recv.
  TRY(lane->threads_.start("capture-lane", [receiving, engine = std::move(engine)] {
    while (std::optional<Job> job = receiving->recv()) lane_serve(*job, engine());
  }));
  return lane;
}

template <typename T, typename Make>
LaneAnswer<T> RecordingLane::join(Make make) const {
  auto [reply, answer] = channel<Result<T>>();
  // The job gets a copy of the sender; the one kept here answers the caller when the queue no
  // longer takes jobs.
  if (!jobs_.send(make(reply))) (void)reply.send(Err(std::string(kEngineGone)));
  return std::move(answer);
}

LaneAnswer<std::filesystem::path> RecordingLane::start_recording(std::filesystem::path path) const {
  return join<std::filesystem::path>([&](auto reply) { return Job{StartRecording{std::move(path), std::move(reply)}}; });
}

LaneAnswer<std::filesystem::path> RecordingLane::stop_recording() const {
  return join<std::filesystem::path>([](auto reply) { return Job{StopRecording{std::move(reply)}}; });
}

LaneAnswer<void> RecordingLane::stop_capture() const {
  return join<void>([](auto reply) { return Job{StopCapture{std::move(reply)}}; });
}

}  // namespace qm::capture
