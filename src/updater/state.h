#pragma once
// Managed state of the updater: the status shown to the interface and the
// staged installer.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/json.h"

namespace qm::updater {

struct UpdaterState {
  std::mutex mutex;
  Json status;
  std::optional<std::string> staged_installer;
};

inline std::shared_ptr<UpdaterState> updater_state_new(const std::string& version) {
  auto state = std::make_shared<UpdaterState>();
  state->status = Json{{"state", "idle"},     {"apply", "install"}, {"currentVersion", version},
                       {"newVersion", nullptr}, {"notes", nullptr},  {"downloaded", nullptr},
                       {"total", nullptr},      {"error", nullptr}};
  return state;
}

}  // namespace qm::updater
