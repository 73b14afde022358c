#pragma once
// The installing step on Linux. A release archive holds the program folder:
// its entries are the folder's content (the program, its files and the
// install marker ".quillmarsh-install"). The running program's folder is
// replaced only when it carries that marker; a folder without it belongs
// to the system's package manager, and a development build has none either.
//
// Everything that can fail happens in install_prepare, while the program
// still runs normally: list the archive and refuse what could land outside
// the new folder, unpack it into a fresh sibling of the install folder,
// check the new program is there. After the exit routine only
// install_swap_and_exec remains: two renames and the exec, each undone when
// a later one fails, so the user ends up in a running program either way.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::updater {

inline constexpr const char* kInstallMarkerName = ".quillmarsh-install";
inline constexpr const char* kManagedBySystem = "this installation is managed by the system; update it there";

struct InstallTarget {
  std::filesystem::path dir;  // the install folder
  std::string executable;     // the program's file name inside it
};

// The folder of `executable`, when it carries the install marker (a regular
// file, not a link); else kManagedBySystem.
Result<InstallTarget> install_target_of(const std::filesystem::path& executable);

// One line of `tar -tvzf`: the entry's type letter ('-' file, 'd' folder,
// 'l' symbolic link, 'h' hard link, 'c'/'b' device, 'p' pipe, ...) and its
// name as tar prints it.
struct ArchiveEntry {
  char type = '-';
  std::string name;
};

Result<std::vector<ArchiveEntry>> archive_listing_parse(std::string_view listing);
// Only files and folders, none with an absolute name or a ".." step.
Result<void> archive_entries_check(const std::vector<ArchiveEntry>& entries);
// The archive's entries as the tar program lists them.
Result<std::vector<ArchiveEntry>> archive_list(const std::filesystem::path& archive);

struct PreparedInstall {
  InstallTarget target;
  std::filesystem::path new_dir;  // "<install>.new-<version>", unpacked
  std::filesystem::path old_dir;  // "<install>.old-<running version>", free
};

// Checks and unpacks `archive` beside the install folder. On failure
// nothing of it is left and the install folder is untouched.
Result<PreparedInstall> install_prepare(const std::filesystem::path& archive, const InstallTarget& target,
                                        const std::string& version, const std::string& running_version);

// The calls the swap makes of the system, so that a test can watch one
// fail. `rename` answers 0 or the errno; `exec` replaces the process and
// returns only when it could not (a test's stand-in returns success).
struct InstallSystem {
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  std::function<Result<void>(const std::filesystem::path& program, const std::vector<std::string>& args)> exec;
};
InstallSystem install_system_real();

// Runs `before_exit`, moves the install folder aside to old_dir, moves
// new_dir into its place and starts the new program with `args` (the
// original arguments; the first is replaced by the program's path). When a
// rename or the exec fails, what was moved is moved back and the running
// version is started again, so the next start reports the update as not
// applied. Gives the program that was started (with a stand-in exec), or
// the error when not even the running version could be started again.
Result<std::filesystem::path> install_swap_and_exec(const PreparedInstall& prepared,
                                                    const std::vector<std::string>& args,
                                                    const std::function<void()>& before_exit,
                                                    const InstallSystem& system);

// What earlier installs left beside the install folder ("<install>.old-*",
// and "<install>.new-*" of an install that did not finish); folders only,
// never what a link points to. Errors are ignored.
void install_leftovers_remove(const InstallTarget& target);

}  // namespace qm::updater
