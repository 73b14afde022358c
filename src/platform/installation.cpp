/*
 * Finds the package's note beside an executable and derives from it the command to start and the
 * state of the launcher. launch_command goes through package_install_of to package_note_parse, and
 * falls back to the running executable when any step yields nothing. ptrace_grant_of takes the
 * parsed result and judges the launcher by its file mode and group.
 */
#include "platform/installation.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data_dir.h"
#include "platform/file_io.h"
#include "util/text.h"

namespace qm::platform {
namespace fs = std::filesystem;

std::optional<PackageInstall> package_note_parse(std::string_view text, const fs::path& folder) {
  PackageInstall install;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // The last line may lack a newline; the rest then becomes empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, equals));
    std::string_view value = trim(line.substr(equals + 1));
    // Keys may come in either order, and a repeated command replaces the earlier one.
    if (key == "command") install.command = fs::path(value);
    // A name in the folder, never a path elsewhere.
    else if (key == "ptrace-launcher" && !value.empty() && value.find('/') == std::string_view::npos &&
             value != "." && value != "..")
      install.ptrace_launcher = folder / value;
  }
  // A note without a command leaves an empty path, which is not absolute, so it is turned down
  // here as well.
  if (!install.command.is_absolute()) return std::nullopt;
  return install;
}

std::optional<PackageInstall> package_install_of(const fs::path& executable) {
  if (executable.empty() || !executable.has_parent_path()) return std::nullopt;
  fs::path folder = executable.parent_path();
  auto note = read_text_file(folder / kPackageNoteName);
  if (!note) return std::nullopt;
  return package_note_parse(*note, folder);
}

fs::path launch_command() {
  fs::path executable = executable_path();
  if (auto package = package_install_of(executable)) return package->command;
  return executable;
}

PtraceGrant ptrace_grant_of(const PackageInstall& package) {
  struct stat info {};
  if (package.ptrace_launcher.empty() || ::stat(package.ptrace_launcher.c_str(), &info) != 0) return {};
  // Offered means: a group may start it. Root may start anything, so the
  // group's bit, not our own access, tells whether it was offered.
  if (info.st_gid == 0 || !(info.st_mode & S_IXGRP)) return {};
  PtraceGrant grant;
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  // A zero return with found still null means the group has no entry. That case and a failed
  // lookup both fall back to the number, such as "998".
  grant.group = ::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found
                    ? std::string(found->gr_name)
                    : std::to_string(info.st_gid);
  // The group's bit is known to be set here; access now tells whether this user can make use of
  // it.
  grant.kind = ::access(package.ptrace_launcher.c_str(), X_OK) == 0 ? PtraceGrant::Kind::Granted
                                                                     : PtraceGrant::Kind::OtherGroup;
  return grant;
}

}  // namespace qm::platform
