/*
 * With a registered state, stores a status under one lock and takes its number, then sends it
 * under a second lock unless a newer one has gone out.
 */
#include "updater/publish.h"

#include "diag/log.h"

namespace qm::updater {

void update_status_emit(const UpdaterHost& host, UpdateStatus status) {
  if (!host.state) {
    if (host.emit_status) host.emit_status(status);
    return;
  }
  // Copied first, because the store below moves `status` away.
  const UpdateStatus payload = status;
  UpdaterState& state = *host.state;
  std::uint64_t sequence = state.status.with([&](UpdaterState::StoredStatus& stored) {
    stored.status = std::move(status);
    return ++stored.sequence;
  });
  if (!host.emit_status) return;
  state.emitted_sequence.with([&](std::uint64_t& emitted) {
    // If A stores as 4 and B as 5 but B sends first, A finds 4 < 5 and drops its status.
    if (sequence < emitted) return;
    emitted = sequence;
    host.emit_status(payload);
  });
}

std::string update_status_fail(const UpdaterHost& host, std::string message) {
  log::warn(QM_TARGET("updater"), "updater: {}", message);
  UpdateStatus status = update_status_with_state(host.current_version, "error");
  status.error = message;
  update_status_emit(host, std::move(status));
  return message;
}

}  // namespace qm::updater
