#include "updater/state.h"

namespace qm::updater {

std::shared_ptr<UpdaterState> updater_state_new(const std::string& version) {
  auto state = std::make_shared<UpdaterState>();
  state->status = update_status_initial(version);
  return state;
}

UpdateStatus updater_status_copy(UpdaterState& state) {
  std::lock_guard lock(state.status_mutex);
  return state.status;
}

std::optional<StagedUpdate> updater_staged_copy(UpdaterState& state) {
  std::lock_guard lock(state.staged_mutex);
  return state.staged;
}

}  // namespace qm::updater
