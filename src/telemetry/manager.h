#pragma once
// Managed state of error telemetry: the receiving end of the process-wide
// telemetry queue, until the setup step hands it to the "telemetry" worker.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/channel.h"

namespace qm::telemetry {

enum class TelemetryKind { Panic, Error, Warning, UncleanExit, WebUiError };

struct TelemetryRecord {
  TelemetryKind kind = TelemetryKind::Error;
  std::string module;
  std::string message;
  std::optional<std::string> context;
};

struct TelemetryManager {
  std::mutex mutex;
  std::optional<Receiver<TelemetryRecord>> receiver;
  std::optional<Receiver<TelemetryRecord>> take_receiver() {
    std::lock_guard lock(mutex);
    auto out = std::move(receiver);
    receiver.reset();
    return out;
  }
};

// Creates the queue and publishes its sender process-wide (first call only).
std::shared_ptr<TelemetryManager> telemetry_manager_new();

// Queues a record without waiting; dropped when its message is blank or the
// queue does not exist yet.
void telemetry_enqueue(TelemetryRecord record);

}  // namespace qm::telemetry
