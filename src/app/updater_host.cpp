/*
 * Fills the updater's host with values and callbacks that reach the rest of the program. The
 * reader and the store are looked up once, here, and captured, so both must already be managed
 * when this runs; one that is missing then stays missing for this host.
 */
#include "app/updater_host.h"

#include "app/exit_routine.h"
#include "app/fatal.h"
#include "diag/diag_init.h"
#include "reader/core/reader_status.h"
#include "reader/reader.h"
#include "store/app_store.h"

namespace qm::app {

std::shared_ptr<updater::UpdaterHost> updater_host_new(const shell::AppHandle& app, const Json& updater_settings) {
  auto host = std::make_shared<updater::UpdaterHost>();
  host->state = app.state<updater::UpdaterState>();
  host->current_version = diag::kAppVersion;
  host->config = updater::updater_config_from_context(updater_settings);
  host->emit_status = [app](const updater::UpdateStatus& status) { app.emit(updater::kUpdateStatusEvent, status); };
  host->game_attached_check = [reader = app.state<reader::GameReader>()] {
    return reader && reader::reader_status_current(*reader).attached;
  };
  auto store = app.state<store::AppStore>();
  host->release_channel = [store]() -> std::optional<std::string> {
    return store ? store::pref_general_text(*store, "releaseChannel") : std::nullopt;
  };
  // Without a store this callback stays unset, unlike release_channel, which is set either way and
  // then returns nothing.
  if (store)
    host->store_pending_update = [store](const std::string& marker) {
      return store::settings_set(*store, "pending_update", marker);
    };
  host->prepare_shutdown = [app] { app_prepare_shutdown(app); };
  host->fatal = [](const std::string& message) { fatal(message); };
  return host;
}

}  // namespace qm::app
