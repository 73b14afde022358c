#pragma once
// The pieces every telemetry test shares: the process-wide queue's receiving
// end (the first manager of the process keeps the sender), and a log
// pipeline that captures every event beside the real layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "diag/log_layers.h"
#include "fixtures/backend_world.h"
#include "fixtures/log_capture.h"
#include "support/scoped_diag_state.h"
#include "support/scoped_env.h"
#include "telemetry/log_hook.h"
#include "telemetry/manager.h"

namespace qm::telemetry::testing {

using ScopedEnv = qm::test::ScopedEnv;

inline Receiver<TelemetryRecord>& queue() {
  static Receiver<TelemetryRecord> receiver = [] {
    auto manager = telemetry_manager_new();
    return std::move(*manager->take_receiver());
  }();
  return receiver;
}

inline std::vector<TelemetryRecord> drain() {
  std::vector<TelemetryRecord> out;
  while (auto record = queue().try_recv()) out.push_back(std::move(*record));
  return out;
}

// The real interface, telemetry and flight-recorder layers behind a capture
// of every event, with the hook installed.
class Pipeline {
 public:
  explicit Pipeline(UiLogTarget ui_target = {}) : capture_(real_layers()) { log_hook_install(std::move(ui_target)); }
  ~Pipeline() {
    diag::set_ui_log_forwarder({});
    diag::set_telemetry_forwarder({});
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  std::vector<qm::testing::LoggedEvent> events() const { return capture_.events(); }
  std::vector<qm::testing::LoggedEvent> with_message(const std::string& part) const {
    std::vector<qm::testing::LoggedEvent> out;
    for (auto& e : events())
      if (e.message.find(part) != std::string::npos) out.push_back(e);
    return out;
  }

 private:
  static std::vector<std::unique_ptr<log::Layer>> real_layers() {
    (void)qm::testing::BackendWorld::get();  // dumps land in its data folder
    (void)queue();
    drain();
    diag::set_flight_recorder_forwarder(diag::flight_recorder_on_event);
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(diag::make_flight_recorder_layer());
    layers.push_back(diag::make_ui_log_layer());
    layers.push_back(diag::make_telemetry_layer());
    return layers;
  }

  qm::test::ScopedDiagState state_;  // first: the flight recorder starts empty
  qm::testing::LogCapture capture_;
};

}  // namespace qm::telemetry::testing
