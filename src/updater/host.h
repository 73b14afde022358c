#pragma once
// What the updater needs of the rest of the program, filled in by the app:
// the updater sits below the shell, the settings store and the game reader
// and reaches them only through these callbacks. A callback left empty
// means the program has no such part (no settings store, no exit routine).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater/facility/installer.h"
#include "updater/facility/self_updater.h"
#include "updater/state.h"
#include "updater/status.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::updater {

struct UpdaterHost {
  // The managed state; null when it was never registered.
  std::shared_ptr<UpdaterState> state;
  // The program's version as built.
  std::string current_version;
  // Feed address and release-signing key from the application context.
  UpdaterConfig config;
  // Sends `update_status` to the interface (all listeners).
  std::function<void(const UpdateStatus& status)> emit_status;
  // True while the game reader is attached to the game.
  std::function<bool()> game_attached_check;
  // The stored preference general.releaseChannel, when it is a text.
  std::function<std::optional<std::string>()> release_channel;

  // Stores the text under the setting "pending_update"; empty without a
  // settings store.
  std::function<Result<void>(const std::string& marker)> store_pending_update;
  // The exit routine: window state saved, session marker removed, logs
  // flushed. The process goes on; a second run does no harm.
  std::function<void()> prepare_shutdown;
  // Ends the program on an error it cannot go on from.
  std::function<void(const std::string& message)> fatal;
  // The wall clock the pending-update marker is stamped with.
  std::function<std::chrono::system_clock::time_point()> wall_clock;
  // The folder the running program is installed in; by default the folder
  // of the running executable, when it carries the install marker.
  std::function<Result<InstallTarget>()> install_target;
  // The renames and the exec of the install; the system's own by default.
  std::optional<InstallSystem> install_system;
};

}  // namespace qm::updater
