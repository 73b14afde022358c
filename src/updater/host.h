#pragma once
// What the updater needs of the rest of the program, filled in by the app:
// the updater sits below the shell, the settings store and the game reader
// and reaches them only through these callbacks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater/facility/self_updater.h"
#include "updater/state.h"
#include "util/json.h"

namespace qm::updater {

struct UpdaterHost {
  // The managed state; null when it was never registered.
  std::shared_ptr<UpdaterState> state;
  // The program's version as built.
  std::string current_version;
  // Feed address and release-signing key from the application context.
  UpdaterConfig config;
  // Sends an event to the interface (all listeners).
  std::function<void(std::string_view event, const Json& payload)> emit;
  // True while the game reader is attached to the game.
  std::function<bool()> game_attached_check;
  // The stored preference general.releaseChannel, when it is a text.
  std::function<std::optional<std::string>()> release_channel;
};

}  // namespace qm::updater
