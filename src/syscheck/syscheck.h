#pragma once
// The system check: what on this machine stands in the way of reading the
// game and of recording.
#include <filesystem>
#include <optional>
#include <string>

#include "diag/data_folder_watch.h"
#include "platform/installation.h"
#include "util/record_codec.h"

namespace qm::syscheck {

// How to let the program read the game. First the narrow grant: the
// capability on this one program file, which a script can paste and run as
// it stands. Then, commented out so that pasting never runs it, the switch
// for the whole system with what it opens.
std::string ptrace_manual_fix(const std::filesystem::path& program);

// The same for a program the system's package installed, by what its setup
// chose (platform::PtraceGrant): ask the package again, join the group it
// was offered to, or start the program through the package's command.
std::string package_ptrace_fix(const platform::PtraceGrant& grant, const platform::PackageInstall& package);
// "declined", "otherGroup" or "granted".
std::string package_grant_text(platform::PtraceGrant::Kind kind);

struct SyscheckReport {
  bool ptrace_blocked = false;
  std::optional<std::string> session_type;
  std::string manual_fix;
  bool recording_setup_needed = false;
  std::string recording_manual_fix;
  bool recorder_missing = false;
  bool game_access_denied = false;
  // The data folder cannot be written: what this session changes may not
  // be kept.
  std::optional<diag::DataFolderProblem> data_folder_problem;
  // What the package's setup chose about reading the game, for this user
  // (package_grant_text); null when the package did not install us.
  std::optional<std::string> package_grant;
};
// Every key always written, in this order; an absent session type or
// problem is null.
const record::Codec& codec_for(record::Tag<SyscheckReport>);

// A fresh report from the machine as it is now.
SyscheckReport syscheck_report();

// XDG_SESSION_TYPE when it is set, valid UTF-8 and not empty, unchanged.
std::optional<std::string> session_type_from_env();

}  // namespace qm::syscheck
