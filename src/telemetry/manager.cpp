#include "telemetry/manager.h"

#include "util/text.h"

namespace qm::telemetry {
namespace {
std::mutex g_sender_mutex;
std::optional<Sender<TelemetryRecord>> g_sender;
}  // namespace

std::shared_ptr<TelemetryManager> telemetry_manager_new() {
  auto manager = std::make_shared<TelemetryManager>();
  auto [sender, receiver] = channel<TelemetryRecord>();
  manager->receiver.emplace(std::move(receiver));
  std::lock_guard lock(g_sender_mutex);
  if (!g_sender) g_sender.emplace(std::move(sender));
  return manager;
}

void telemetry_enqueue(TelemetryRecord record) {
  if (trim(record.message).empty()) return;
  std::lock_guard lock(g_sender_mutex);
  if (g_sender) g_sender->send(std::move(record));
}

}  // namespace qm::telemetry
