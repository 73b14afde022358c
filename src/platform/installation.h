#pragma once
// How this copy of the program was installed, as its own folder tells. The
// system's package leaves a note there naming the command it put on PATH
// and the launcher through which the program may be allowed to read the
// game; a self-updating folder carries the install marker instead, and a
// build folder neither. Desktop entries start the package's command, so
// that they go through that launcher and outlive a move of the folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

inline constexpr const char* kPackageNoteName = ".quillmarsh-package";

struct PackageInstall {
  // What menus, deep links and the autostart entry start.
  std::filesystem::path command;
  // A program beside ours that only root can start, until the package's
  // setup lets a group of users start it with the capability to read other
  // processes, which it hands on to the program.
  std::filesystem::path ptrace_launcher;
};

// The note's lines are "key=value" ("command=/usr/bin/…",
// "ptrace-launcher=<file name in the folder>"); other lines are ignored.
// Nothing without an absolute command.
std::optional<PackageInstall> package_note_parse(std::string_view text, const std::filesystem::path& folder);

// The package's note in the folder of `executable`, when there is one.
std::optional<PackageInstall> package_install_of(const std::filesystem::path& executable);

// What a desktop entry of this program starts: the package's command, else
// the running executable (empty when unknown).
std::filesystem::path launch_command();

// What the package's setup chose about reading the game, for the user
// asking: not offered (the launcher stays root's), offered to the members
// of a group this user is not in, or offered to this user.
struct PtraceGrant {
  enum class Kind { Declined, OtherGroup, Granted } kind = Kind::Declined;
  std::string group;  // the group it was offered to, when it was
};
PtraceGrant ptrace_grant_of(const PackageInstall& package);

}  // namespace qm::platform
