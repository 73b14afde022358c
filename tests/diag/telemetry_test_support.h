#pragma once
// The telemetry queue is process-wide and its first creator keeps the
// sender, so every test of this binary shares one receiving end.
#include "telemetry/manager.h"

namespace qm::diag::test {

inline Receiver<telemetry::TelemetryRecord>& telemetry_queue() {
  static Receiver<telemetry::TelemetryRecord> receiver = [] {
    auto manager = telemetry::telemetry_manager_new();
    return std::move(*manager->take_receiver());
  }();
  return receiver;
}

inline void drain_telemetry() {
  while (telemetry_queue().try_recv()) {
  }
}

}  // namespace qm::diag::test
