#pragma once
// The "telemetry" worker. Until the backend client lands there is nowhere
// to send records, so it takes them off the queue and keeps nothing.
#include "shell/app_handle.h"
#include "telemetry/manager.h"

namespace qm::telemetry {

inline void telemetry_thread(shell::AppHandle app, Receiver<TelemetryRecord> queue) {
  while (queue.recv()) {
  }
}

}  // namespace qm::telemetry
