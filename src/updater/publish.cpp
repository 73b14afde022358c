#include "updater/publish.h"

#include "diag/log.h"

namespace qm::updater {

void update_status_emit(const UpdaterHost& host, UpdateStatus status) {
  Json payload = update_status_json(status);
  if (!host.state) {
    if (host.emit) host.emit("update_status", payload);
    return;
  }
  UpdaterState& state = *host.state;
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(state.status_mutex);
    state.status = std::move(status);
    sequence = ++state.status_sequence;
  }
  if (!host.emit) return;
  std::lock_guard lock(state.emit_mutex);
  if (sequence < state.emitted_sequence) return;
  state.emitted_sequence = sequence;
  host.emit("update_status", payload);
}

std::string update_status_fail(const UpdaterHost& host, std::string message) {
  log::warn(QM_TARGET("updater"), "updater: {}", message);
  UpdateStatus status = update_status_with_state(host.current_version, "error");
  status.error = message;
  update_status_emit(host, std::move(status));
  return message;
}

}  // namespace qm::updater
