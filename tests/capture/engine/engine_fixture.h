/*
 * Lets a test drive the engine loop with real requests while sessions, boot, settings and paths
 * come from fakes. The constructor only wires the callbacks. run() then opens the request channel
 * and starts the thread, and each helper sends one request through `sender` and hands back the
 * engine's answer. end() closes the channel and joins, so tests call run() before any request and
 * may adjust `world` or `deps` ahead of it.
 */
#pragma once
// The capture engine on a thread of its own over the recording fake, with
// the blocking exchanges callers use.
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "../session/session_fixture.h"
#include "capture/engine/capture_engine.h"
#include "capture/engine/engine_exchange.h"
#include "diag/vitals.h"
#include "support/test_host.h"

namespace qm::capture::testing {

class EngineWorld {
 public:
  EngineWorld() {
    world.hardware({});
    // The callbacks hold `this` and read the members at each call, so a value changed later is
    // seen by the next call, and the object must stay where it was built.
    deps.session_build = [this] { return world.build(); };
    deps.boot = fake_boot(world.fake, world.monitor);
    deps.video_config = [this] { return world.video; };
    deps.audio_config = [this] { return world.audio; };
    deps.output_missing = [this] { return output_missing; };
    deps.capture_dir = [this] { return world.data_dir / "captures"; };
    deps.output_stop_wait = std::chrono::milliseconds(200);
    diag::vitals_set_recording(false);
  }
  // The thread has to be gone before the members its callbacks read are destroyed. Destroying a
  // joinable std::thread would also terminate the program.
  ~EngineWorld() { end(); }

  // Needs end() before a second call, as assigning over a joinable thread terminates the program.
  void run() {
    auto [requests, receiver] = channel<CaptureRequest>();
    sender = std::move(requests);
    thread = std::thread([this, receiver = std::move(receiver)]() mutable {
      capture_engine_run(std::move(receiver), deps);
    });
  }
  // Drops the last sender and waits for the engine to wind up.
  void end() {
    // Must come before the join, which would otherwise wait on an engine still expecting requests.
    // A copy of the sender held by a test keeps the channel open in the same way.
    sender = {};
    if (thread.joinable()) thread.join();
  }

  Result<void> start() {
    return capture_engine_exchange<void>(sender, [](auto reply) { return CaptureRequest::Start{std::move(reply)}; });
  }
  Result<void> stop() { return capture_stop_request(sender); }
  CaptureStatus status() { return capture_status_request(sender); }
  Result<std::filesystem::path> record(const std::string& name = "rec.mp4") {
    return recording_start_request(sender, world.data_dir / "matches" / name);
  }
  Result<std::filesystem::path> stop_recording() { return recording_stop_request(sender); }
  Result<void> mic_start(std::vector<MicFilter> filters = {}) {
    return capture_engine_exchange<void>(sender, [&](auto reply) {
      return CaptureRequest::MicTestStart{std::move(reply), shell::EventSender(app, kMicLevelEvent), std::move(filters)};
    });
  }
  Result<void> mic_update(std::vector<MicFilter> filters) {
    return capture_engine_exchange<void>(
        sender, [&](auto reply) { return CaptureRequest::MicTestUpdate{std::move(reply), std::move(filters)}; });
  }
  Result<void> mic_stop() {
    return capture_engine_exchange<void>(sender,
                                         [](auto reply) { return CaptureRequest::MicTestStop{std::move(reply)}; });
  }
  Result<EncoderProbe> probe() {
    return capture_engine_exchange<EncoderProbe>(
        sender, [](auto reply) { return CaptureRequest::DetectRecommended{std::move(reply)}; });
  }
  // Sent without a reply; the Status after it is served after it.
  void health_check(std::uint64_t seconds) {
    capture_health_check_send(sender, seconds);
    (void)status();
  }

  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  // Built from `host`, which therefore has to be declared first.
  shell::AppHandle app{host};
  FakeSessionWorld world;
  CaptureEngineDeps deps;
  std::optional<std::string> output_missing;
  CaptureSender sender;

 private:
  std::thread thread;
};

}  // namespace qm::capture::testing
