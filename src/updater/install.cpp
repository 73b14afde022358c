/*
 * Takes the staged release through its last checks and into the install folder. update_install
 * runs the steps in order: refusals that change nothing, taking the staged release, verifying its
 * signature, unpacking, storing the marker, the exit routine, and finally the swap and exec.
 * Failures before the exit routine leave the program able to go on; one after it is flagged as
 * shut_down.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diag/log.h"
#include "platform/data_dir.h"
#include "updater/check.h"
#include "updater/facility/minisign.h"
#include "updater/publish.h"

namespace qm::updater {
namespace {

constexpr std::string_view kTarget = QM_TARGET("updater");

std::unexpected<InstallFailure> refuse(std::string message) { return std::unexpected(InstallFailure{std::move(message)}); }

// Unlike refuse, this passes the message through update_status_fail first and answers with the
// text that returns.
std::unexpected<InstallFailure> fail(const UpdaterHost& host, std::string message) {
  return refuse(update_status_fail(host, std::move(message)));
}

std::optional<StagedUpdate> staged_take(const UpdaterHost& host) {
  if (!host.state) return std::nullopt;
  return host.state->staged.take();
}

// The archive is checked against the release's signature once more right
// before it is unpacked: it has stood on disk since the download.
Result<void> staged_verify(const UpdaterHost& host, const StagedUpdate& staged) {
  int fd = ::open(staged.installer_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Errf("staged read: {}", std::strerror(errno));
  auto key = release_key_decode(host.config.pubkey);
  auto signature = release_signature_decode(staged.release.signature);
  std::expected<void, VerifyFailure> checked;
  // A key or signature that cannot be decoded counts as a failed check, so the archive is never
  // unpacked without one.
  if (!key || !signature) checked = std::unexpected(VerifyFailure{});
  else checked = minisign_check_fd(*key, *signature, fd);
  ::close(fd);
  if (checked) return {};
  // A read error keeps its own message, so a disk problem is not reported as a mismatch.
  if (checked.error().kind == VerifyFailure::Kind::Read) return Errf("staged read: {}", checked.error().message);
  return Err("staged read: signature mismatch");
}

Result<InstallTarget> install_target(const UpdaterHost& host) {
  if (host.install_target) return host.install_target();
  return install_target_of(platform::executable_path());
}

}  // namespace

std::string pending_update_marker(const std::string& target, const std::string& from,
                                  std::chrono::system_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  Json marker = Json::object();
  marker["target"] = target;
  marker["from"] = from;
  // A clock before 1970 gives a negative count, which would turn into a huge number when cast to
  // unsigned; 0 is stored instead. One and a half seconds after the epoch gives 1500.
  marker["ts"] = static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
  return json_dump(marker);
}

std::expected<void, InstallFailure> update_install(const UpdaterHost& host, bool force,
                                                   const std::vector<std::string>& args) {
  // Forcing skips this check only; the target and the signature are still examined.
  if (!force && game_attached_check(host)) return refuse(kGameRunningRefusal);
  // Nothing is taken or changed for an installation that is not ours to
  // replace: the staged release stays for the user to see.
  auto target = install_target(host);
  if (!target) return refuse(target.error());
  // Comes after the refusals above, because from here on the release has been taken out of the
  // shared state.
  auto staged = staged_take(host);
  if (!staged) return refuse(kNothingStaged);
  if (auto verified = staged_verify(host, *staged); !verified) return fail(host, verified.error());

  std::string version = staged->release.version.text();
  UpdateStatus installing = update_status_with_state(host.current_version, "installing");
  installing.version = version;
  update_status_emit(host, std::move(installing));
  log::info(kTarget, "updater: installing v{} from {}", version, staged->installer_path.string());

  // Unpacking can still fail, so it is done while the program is fully running and before a marker
  // is written.
  auto prepared = install_prepare(staged->installer_path, *target, version, host.current_version);
  if (!prepared) return fail(host, "install failed: " + prepared.error());

  // Stored before the exec, after which this code no longer runs. A failure to store it is only
  // logged and does not hold up the install.
  if (host.store_pending_update) {
    auto now = host.wall_clock ? host.wall_clock() : std::chrono::system_clock::now();
    if (auto stored = host.store_pending_update(pending_update_marker(version, host.current_version, now)); !stored)
      log::warn(kTarget, "updater: could not persist pending-update marker: {}", stored.error());
  }

  // From here on only the renames and the exec remain; the installing step
  // runs the exit routine once more as its before-exit hook.
  if (host.prepare_shutdown) host.prepare_shutdown();
  InstallSystem system = host.install_system ? *host.install_system : install_system_real();
  auto started = install_swap_and_exec(*prepared, args, host.prepare_shutdown, system);
  if (!started) {
    log::error(kTarget, "updater: {}", started.error());
    // The exit routine has been run by now, so the caller is told through the flag that this
    // failure is not like the earlier ones.
    return std::unexpected(InstallFailure{started.error(), true});
  }
  return {};
}

}  // namespace qm::updater
