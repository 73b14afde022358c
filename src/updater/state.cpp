/*
 * Builds the updater's shared state and hands out copies, so callers read them without holding a
 * lock.
 */
#include "updater/state.h"

namespace qm::updater {

std::shared_ptr<UpdaterState> updater_state_new(const std::string& version) {
  auto state = std::make_shared<UpdaterState>();
  // Number 0 is the unpublished idle status; the first publish takes 1.
  state->status.put({update_status_initial(version), 0});
  return state;
}

UpdateStatus updater_status_copy(UpdaterState& state) {
  return state.status.with([](const UpdaterState::StoredStatus& stored) { return stored.status; });
}

std::optional<StagedUpdate> updater_staged_copy(UpdaterState& state) {
  return state.staged.get();
}

}  // namespace qm::updater
