#pragma once
// The updater's managed state: the staged release waiting for its install,
// the last published status, and the flag that admits one check at a time.
// `staged` and `status` have locks of their own that are never held together
// nor across network, disk or process work.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "updater/facility/release.h"
#include "updater/status.h"
#include "util/locked.h"

namespace qm::updater {

// A verified archive in the staging folder and the release it belongs to;
// the release keeps its signature so the install can check the file again.
struct StagedUpdate {
  Release release;
  std::filesystem::path installer_path;
};

struct UpdaterState {
  Locked<std::optional<StagedUpdate>> staged;

  struct StoredStatus {
    UpdateStatus status;
    // Taken with each stored status, so statuses reach the interface in the
    // order they were stored (see update_status_emit).
    std::uint64_t sequence = 0;
  };
  Locked<StoredStatus> status;

  std::atomic<bool> busy{false};
  // The feed's missing entry for this platform is explained once a process.
  std::atomic<bool> platform_missing_logged{false};

  // Held while a status is sent, so a later one never overtakes it.
  Locked<std::uint64_t> emitted_sequence;
};

std::shared_ptr<UpdaterState> updater_state_new(const std::string& version);

// Copies, each under its own lock.
UpdateStatus updater_status_copy(UpdaterState& state);
std::optional<StagedUpdate> updater_staged_copy(UpdaterState& state);

}  // namespace qm::updater
