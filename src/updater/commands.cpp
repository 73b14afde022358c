/*
 * Connects the interface's update commands to the updater. Each body fetches the host through
 * updater_host_of and then reads the status, posts a check to the worker pool, installs, or
 * restarts the program. A check answers before it has run, so its outcome reaches the interface
 * through the status event; an install reports its failure as the command's own error.
 */
#include "updater/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "diag/diag_init.h"
#include "updater/check.h"
#include "updater/install.h"
#include "updater/status.h"
#include "util/record_table.h"
#include "util/worker_pool.h"

namespace qm::updater {

std::shared_ptr<const UpdaterHost> updater_host_of(const shell::AppHandle& app) {
  if (auto host = app.state<UpdaterHost>()) return host;
  auto host = std::make_shared<UpdaterHost>();
  host->state = app.state<UpdaterState>();
  host->current_version = diag::kAppVersion;
  // The lambda keeps its own copy of the app handle, because the host can outlive the reference
  // passed in.
  host->emit_status = [app](const UpdateStatus& status) { app.emit(kUpdateStatusEvent, status); };
  return host;
}

namespace {

Result<UpdateStatus> update_status_get_command(commands::CommandContext& c, commands::NoArgs) {
  auto host = updater_host_of(c.app());
  // Without managed state there is nothing to copy, so the interface gets the initial status for
  // this version.
  if (!host->state) return update_status_initial(host->current_version);
  return updater_status_copy(*host->state);
}

Result<void> update_check_command(commands::CommandContext& c, commands::NoArgs) {
  auto host = updater_host_of(c.app());
  // Capturing the shared pointer keeps the host alive until the posted check ends, long after this
  // command has returned.
  pool_post([host] { updater_run_once(*host, true); });
  return Ok();
}

// Whether to install a release that is not newer than this one.
struct InstallArgs {
  // An absent value counts as false when the command reads it.
  std::optional<bool> force;
};

const record::Codec& codec_for(record::Tag<InstallArgs>) {
  static const record::RecordCodec codec("UpdateInstallArgs", {record::defaulted<&InstallArgs::force>("force")});
  return codec;
}

Result<void> update_install_command(commands::CommandContext& c, const InstallArgs& args) {
  auto host = updater_host_of(c.app());
  auto installed = update_install(*host, args.force.value_or(false), c.app().args());
  if (!installed) {
    // Half shut down and without a program to hand over to: end rather
    // than run on without a session marker or a log file.
    if (installed.error().shut_down) c.app().request_exit(1);
    return Err(std::move(installed.error().message));
  }
  // The new program was started without replacing this process.
  c.app().request_exit(0);
  return Ok();
}

Result<void> update_restart_command(commands::CommandContext& c, commands::NoArgs) {
  auto host = updater_host_of(c.app());
  // Comes before the restart request, so the shutdown work is done while this process is still
  // whole.
  if (host->prepare_shutdown) host->prepare_shutdown();
  c.app().request_restart();
  return Ok();
}

}  // namespace

void register_update_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem updates(table, commands::owners::kDesktopIntegration);
  updates.event(kUpdateStatusEvent);
  updates.command({"update_status_get", Declared::Sync, Mode::Sync}, update_status_get_command);
  updates.command({"update_check", Declared::Sync, Mode::Sync}, update_check_command);
  updates.command({"update_install", Declared::Async, Mode::Network}, update_install_command);
  updates.command({"update_restart", Declared::Sync, Mode::Sync}, update_restart_command);
}

}  // namespace qm::updater
