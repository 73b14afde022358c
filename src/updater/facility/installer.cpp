/*
 * Replaces the program's folder with an unpacked release and starts it. install_target_of decides
 * whether the folder may be replaced; install_prepare checks the archive's listing, unpacks it
 * beside the running folder and test-runs the new program; install_swap_and_exec then renames the
 * two folders and executes the result. Everything that can be refused is refused before the swap,
 * while the running folder is untouched. After the swap has begun, each failure tries to put the
 * folders back and start the running version again.
 */
#include "updater/facility/installer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "diag/diag_init.h"
#include "diag/log.h"
#include "platform/child_process.h"
#include "util/text.h"

namespace qm::updater {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("updater");
constexpr const char* kNewInfix = ".new-";
constexpr const char* kOldInfix = ".old-";

std::string errno_text(int error) { return std::strerror(error); }

// Does not follow links, so a link to a regular file gives false; so does a path that cannot be
// read.
bool is_regular_file_not_link(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Folder names are built from version texts; a text that could step out
// of the parent folder or hide in it is refused.
Result<void> check_version_text(const std::string& version) {
  // With no slash allowed, "../x" is refused, while "1.4.0-beta.2" passes.
  if (version.empty() || version.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.+-") !=
                             std::string::npos || version.front() == '.')
    return Errf("the version {} cannot name a folder", version);
  return {};
}

// Both names share the target's parent folder, so the swap can be done with plain renames.
fs::path sibling(const InstallTarget& target, const char* infix, const std::string& version) {
  return target.dir.parent_path() / (target.dir.filename().string() + infix + version);
}

// Removes whatever stands at `path` (a link as a link); true when nothing
// is left there.
bool clear_path(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (status.type() == fs::file_type::directory) fs::remove_all(path, ec);
  else fs::remove(path, ec);
  // The answer comes from a second look at the path rather than from the removal's error code.
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// Runs the tar program with `args`; its standard output, or the failure
// with what tar said.
Result<std::string> run_tar(std::vector<std::string> args) {
  args.insert(args.begin(), "tar");
  auto child = platform::ChildProcess::spawn({args, platform::Stdio::Null, platform::Stdio::Pipe, platform::Stdio::Pipe});
  if (!child) return Errf("cannot run tar: {}", child.error());
  // Read before waiting: a long listing can fill the pipe, and tar would then block on writing and
  // not end.
  auto output = child->collect();
  auto status = child->wait();
  if (!output) return Errf("cannot read from tar: {}", output.error());
  if (!status) return Errf("cannot wait for tar: {}", status.error());
  if (!status->success()) {
    std::string said(trim(output->err));
    return Errf("tar {}{}{}", status->text(), said.empty() ? "" : ": ", said);
  }
  return std::move(output->out);
}

// The new program must start on this machine before it takes the running
// one's place: a release that needs a library the system lacks, or that is
// not the version its signed feed announced, is refused while the running
// version can still say so (after the swap an exec that succeeds can still
// end in the loader, with no program left to report it).
Result<void> release_starts_here(const fs::path& program, const std::string& version) {
  constexpr auto kAnswerWithin = std::chrono::seconds(20);
  auto child = platform::ChildProcess::spawn(
      {{program.string(), "--version"}, platform::Stdio::Null, platform::Stdio::Pipe, platform::Stdio::Pipe});
  if (!child) return Errf("the release does not start: {}", child.error());
  auto ended = child->wait_for(kAnswerWithin);
  // Covers both a failed wait and a timeout. The child is killed and then waited for, so it does
  // not stay behind as a zombie.
  if (!ended || !*ended) {
    child->kill();
    (void)child->wait();
    return Errf("the release does not start: it did not answer --version within {} s", kAnswerWithin.count());
  }
  auto output = child->collect();
  std::string said = output ? std::string(trim(output->out)) : std::string();
  if (!(*ended)->success()) {
    std::string error = output ? std::string(trim(output->err)) : std::string();
    // Just the first line of the error output, which keeps the message short.
    return Errf("the release does not start here ({}){}{}", (*ended)->text(), error.empty() ? "" : ": ",
                error.substr(0, error.find('\n')));
  }
  // The whole trimmed output must match, so extra text is refused as well. Output that could not
  // be read counts as empty and is refused too.
  if (said != fmt::format("{} {}", diag::kProductName, version))
    return Errf("the release is not version {}: it says {}", version, said.empty() ? "nothing" : said);
  return {};
}

// The last undo: the running program is started again from where it now
// lies (its own folder when the folders are back in place).
Result<fs::path> restart_running(const PreparedInstall& prepared, const std::vector<std::string>& args,
                                 bool folders_restored, const InstallSystem& system) {
  // When the folder could not be put back, the path of the running program is unknown or wrong;
  // /proc/self/exe still leads to the running file wherever its folder was moved.
  fs::path program = folders_restored ? prepared.target.dir / prepared.target.executable : fs::path("/proc/self/exe");
  log::warn(kTarget, "updater: starting the running version again ({})", program.string());
  auto started = system.exec(program, args);
  if (!started) return Errf("cannot restart the running version: {}", started.error());
  return program;
}

Result<void> exec_replacing(const fs::path& program, const std::vector<std::string>& args) {
  // The arguments include the program's own name in front, which is replaced by the new path; the
  // rest are passed on unchanged.
  std::vector<std::string> argv = args.empty() ? std::vector<std::string>{program.string()} : args;
  argv.front() = program.string();
  std::vector<char*> raw;
  // These pointers lead into the strings of argv, which must not change from here to the exec.
  for (auto& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  // The new program must not start with the signals our threads block or
  // ignore; both are put back if the exec fails.
  sigset_t none, previous_mask;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &previous_mask);
  struct sigaction default_action {}, previous_pipe {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGPIPE, &default_action, &previous_pipe);
  // A successful exec discards unwritten stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  ::execv(program.c_str(), raw.data());
  // Reached only when the exec failed. The error is saved at once because the calls that follow
  // may overwrite errno.
  int error = errno;
  ::sigaction(SIGPIPE, &previous_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  return Errf("{}: {}", program.string(), errno_text(error));
}

}  // namespace

Result<InstallTarget> install_target_of(const fs::path& executable) {
  if (executable.empty() || !executable.has_parent_path()) return Err(kManagedBySystem);
  InstallTarget target{executable.parent_path(), executable.filename().string()};
  // The marker file is what permits replacing the folder; without it, or with a link in its place,
  // the install counts as managed by the system.
  if (!is_regular_file_not_link(target.dir / kInstallMarkerName)) return Err(kManagedBySystem);
  return target;
}

Result<std::vector<ArchiveEntry>> archive_listing_parse(std::string_view listing) {
  std::vector<ArchiveEntry> entries;
  while (!listing.empty()) {
    std::size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    if (line.empty()) continue;
    // "<mode> <uid>/<gid> <size> <date> <time> <name>": the name is what
    // follows the fifth field and its one space.
    std::size_t at = 0;
    // Each round skips the padding before a field and stops at the space after it. After the
    // fifth, the name starts one past that space, so a name that itself begins with a space keeps
    // it.
    for (int field = 0; field < 5; ++field) {
      at = line.find_first_not_of(' ', at);
      if (at == std::string_view::npos) return Errf("cannot read the archive's listing: {}", line);
      at = line.find(' ', at);
      if (at == std::string_view::npos) return Errf("cannot read the archive's listing: {}", line);
    }
    // The first character of the mode is the entry's type: a line starting with drwxr-xr-x gives
    // 'd'.
    entries.push_back({line.front(), std::string(line.substr(at + 1))});
  }
  return entries;
}

Result<void> archive_entries_check(const std::vector<ArchiveEntry>& entries) {
  for (const auto& entry : entries) {
    switch (entry.type) {
      case '-':
      case 'd':
        break;
      case 'l':
        return Errf("the archive holds a symbolic link: {}", entry.name);
      case 'h':
        return Errf("the archive holds a hard link: {}", entry.name);
      case 'c':
      case 'b':
        return Errf("the archive holds a device: {}", entry.name);
      // Types not named above are refused, so a new kind of entry has to be allowed explicitly.
      default:
        return Errf("the archive holds an entry of type '{}': {}", entry.type, entry.name);
    }
    if (entry.name.empty()) return Err("the archive holds an entry without a name");
    if (entry.name.front() == '/') return Errf("the archive holds an absolute path: {}", entry.name);
    std::string_view rest = entry.name;
    // Compares whole path components: "a/../b" is refused at its second one, while "a..b" passes.
    while (!rest.empty()) {
      std::size_t slash = rest.find('/');
      if (rest.substr(0, slash) == "..")
        return Errf("the archive holds a path that leaves its folder: {}", entry.name);
      rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
  }
  return {};
}

Result<std::vector<ArchiveEntry>> archive_list(const fs::path& archive) {
  // Numeric owners keep uid and gid in one field; a name with a space in it would shift the fields
  // the parser counts.
  std::string listing = TRY(run_tar({"--numeric-owner", "-tvzf", archive.string()}));
  return archive_listing_parse(listing);
}

Result<PreparedInstall> install_prepare(const fs::path& archive, const InstallTarget& target,
                                        const std::string& version, const std::string& running_version) {
  // Both texts become part of folder names that are cleared below, so they are checked before any
  // path is built.
  TRY(check_version_text(version));
  TRY(check_version_text(running_version));
  auto entries = archive_list(archive);
  if (!entries) return Errf("cannot list the archive: {}", entries.error());
  TRY(archive_entries_check(*entries));

  fs::path parent = target.dir.parent_path();
  // Renaming entries in a folder needs write and search permission on that folder, not on the one
  // being renamed.
  if (::access(parent.c_str(), W_OK | X_OK) != 0)
    return Errf("cannot replace {}: its folder {} is not writable: {}", target.dir.string(), parent.string(),
                errno_text(errno));
  // For /opt/app going from 1.2.0 to 1.3.0 these are /opt/app.new-1.3.0 and /opt/app.old-1.2.0.
  PreparedInstall prepared{target, sibling(target, kNewInfix, version), sibling(target, kOldInfix, running_version)};
  // Left by an install that did not finish, or by an earlier one whose
  // leftovers could not be removed.
  if (!clear_path(prepared.new_dir)) return Errf("cannot remove the earlier {}", prepared.new_dir.string());
  // The old name must be free before the swap, since a rename onto a folder with content fails.
  if (!clear_path(prepared.old_dir)) return Errf("cannot remove the earlier {}", prepared.old_dir.string());
  // Fails if something has appeared under this name since it was cleared, so unpacking starts in a
  // folder made here.
  if (::mkdir(prepared.new_dir.c_str(), 0755) != 0)
    return Errf("cannot create {}: {}", prepared.new_dir.string(), errno_text(errno));

  // Wrapped in a lambda so that every failure inside leads to the one cleanup below.
  auto unpacked = [&]() -> Result<void> {
    auto extracted = run_tar({"--no-same-owner", "-xzf", archive.string(), "-C", prepared.new_dir.string()});
    if (!extracted) return Errf("cannot unpack the archive: {}", extracted.error());
    fs::path program = prepared.new_dir / target.executable;
    struct stat info {};
    // lstat judges the entry itself, so a link does not pass as the program; the owner's execute
    // bit is required too.
    if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0)
      return Errf("the release has no program {}", target.executable);
    // The new folder must be replaceable by the next update as well.
    fs::path marker = prepared.new_dir / kInstallMarkerName;
    std::error_code ec;
    // A marker that came with the release is kept if it is a regular file, the form
    // install_target_of accepts.
    if (fs::symlink_status(marker, ec).type() == fs::file_type::not_found) {
      std::ofstream out(marker);
      if (!out) return Errf("cannot write {}", marker.string());
    } else if (!is_regular_file_not_link(marker)) {
      return Errf("the release's {} is not a file", kInstallMarkerName);
    }
    return release_starts_here(program, version);
  }();
  if (!unpacked) {
    std::error_code ec;
    // Takes away the partly filled folder; the running install has not been touched at this point.
    fs::remove_all(prepared.new_dir, ec);
    return Unexpected(unpacked.error());
  }
  return prepared;
}

InstallSystem install_system_real() {
  InstallSystem system;
  system.rename = [](const fs::path& from, const fs::path& to) {
    // Gives 0 or the errno value, which the swap turns into text for its log lines.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  system.exec = exec_replacing;
  return system;
}

Result<fs::path> install_swap_and_exec(const PreparedInstall& prepared, const std::vector<std::string>& args,
                                       const std::function<void()>& before_exit, const InstallSystem& system) {
  // What this shuts down is not brought back here, so the failures below start the running version
  // afresh instead of simply returning.
  if (before_exit) before_exit();
  const fs::path& install = prepared.target.dir;
  // From this rename until the next one succeeds, nothing stands at the install path.
  if (int error = system.rename(install, prepared.old_dir); error != 0) {
    log::warn(kTarget, "updater: cannot move {} aside: {}", install.string(), errno_text(error));
    return restart_running(prepared, args, true, system);
  }
  if (int error = system.rename(prepared.new_dir, install); error != 0) {
    log::warn(kTarget, "updater: cannot move {} into place: {}", prepared.new_dir.string(), errno_text(error));
    // The new folder did not move, so putting the old one back is the whole undo.
    bool restored = system.rename(prepared.old_dir, install) == 0;
    return restart_running(prepared, args, restored, system);
  }
  fs::path program = install / prepared.target.executable;
  auto started = system.exec(program, args);
  // The real exec does not return on success; this serves an exec that starts the program and
  // comes back.
  if (started) return program;
  log::warn(kTarget, "updater: cannot start the new version: {}", started.error());
  // The new folder has to leave the install path before the old one can return, so the second
  // rename is tried only if the first worked.
  bool restored = system.rename(install, prepared.new_dir) == 0 && system.rename(prepared.old_dir, install) == 0;
  return restart_running(prepared, args, restored, system);
}

// Deletes by name pattern, whatever the version, so it must not run between install_prepare and
// the swap: it would remove the prepared folder.
void install_leftovers_remove(const InstallTarget& target) {
  std::string name = target.dir.filename().string();
  std::error_code ec;
  // If the parent folder cannot be opened, the error code form yields an empty range and nothing
  // is removed.
  for (const auto& entry : fs::directory_iterator(target.dir.parent_path(), ec)) {
    std::string sibling_name = entry.path().filename().string();
    // For a folder named app, "app.old-1.2.0" matches and "app-data" does not.
    bool ours = sibling_name.starts_with(name + kOldInfix) || sibling_name.starts_with(name + kNewInfix);
    // Links and plain files with a matching name are left alone.
    if (!ours || entry.symlink_status(ec).type() != fs::file_type::directory) continue;
    std::error_code removal;
    fs::remove_all(entry.path(), removal);
    // One folder that cannot be removed is logged, and the loop goes on to the rest.
    if (removal) log::warn(kTarget, "updater: cannot remove {}: {}", entry.path().string(), removal.message());
  }
}

}  // namespace qm::updater
