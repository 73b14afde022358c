/*
 * Gathers what may keep the program from ptrace access, the game or its data folder into one
 * report, with shell commands the user can run by hand. syscheck_report asks the platform layer
 * for the facts, then picks the fix by how the program was installed: package_ptrace_fix for a
 * package, ptrace_manual_fix otherwise. The commands are built as text, and nothing in this code
 * runs them. codec_for ties the report's fields to their outside names.
 */
#include "syscheck/syscheck.h"

#include <cstdint>
#include <cstdlib>

#include "diag/diag_init.h"
#include "platform/data_dir.h"
#include "platform/ptrace_access.h"
#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::syscheck {

std::optional<std::string> session_type_from_env() {
  const char* value = std::getenv("XDG_SESSION_TYPE");
  // Unset, empty and non-UTF-8 values all read as no session type. The null test has to come
  // first, since the later ones read the text.
  if (!value || !*value || !utf8_valid(value)) return std::nullopt;
  return std::string(value);
}

namespace {

// The path as one word of a POSIX shell, whatever characters it holds.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

// Starts on a new line, and each of its lines is a shell comment, so pasting the whole text runs
// just the command before it.
constexpr const char* kSystemWideSwitch =
    "\n# Last resort, for the whole system: any program you run may then read the memory of your others.\n"
    "# sudo sysctl -w kernel.yama.ptrace_scope=0 && echo 'kernel.yama.ptrace_scope = 0' | sudo tee "
    "/etc/sysctl.d/60-quillmarsh-ptrace.conf";

}  // namespace

std::string ptrace_manual_fix(const std::filesystem::path& program) {
  // The fallback stays in double quotes so that the user's shell looks the program up;
  // shell_quoted would turn the substitution into plain text.
  std::string target = program.empty() ? std::string("\"$(command -v quillmarsh-rarivuzaz)\"")
                                        : shell_quoted(program.string());
  return "sudo setcap cap_sys_ptrace+ep " + target + kSystemWideSwitch;
}

std::string package_ptrace_fix(const platform::PtraceGrant& grant, const platform::PackageInstall& package) {
  using Kind = platform::PtraceGrant::Kind;
  switch (grant.kind) {
    case Kind::Declined:
      return std::string("sudo dpkg-reconfigure ") + diag::kProductName + kSystemWideSwitch;
    case Kind::OtherGroup:
      return "sudo adduser \"$USER\" " + shell_quoted(grant.group) +
             "\n# Then log out and in again: a new group counts from the next login." + kSystemWideSwitch;
    // Granted needs no step to get the grant, so it takes the package's own command below.
    case Kind::Granted:
      break;
  }
  return shell_quoted(package.command.string()) + kSystemWideSwitch;
}

std::string package_grant_text(platform::PtraceGrant::Kind kind) {
  using Kind = platform::PtraceGrant::Kind;
  switch (kind) {
    case Kind::Declined: return "declined";
    case Kind::OtherGroup: return "otherGroup";
    case Kind::Granted: return "granted";
  }
  // Reached by a value outside the three enumerators, which then reads as declined.
  return "declined";
}

const record::Codec& codec_for(record::Tag<SyscheckReport>) {
  using R = SyscheckReport;
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // between calls.
  static const record::RecordCodec codec("SyscheckReport",
                                         {
                                             record::required<&R::ptrace_blocked>("ptraceBlocked"),
                                             record::required<&R::session_type>("sessionType"),
                                             record::required<&R::manual_fix>("manualFix"),
                                             record::required<&R::recording_setup_needed>("recordingSetupNeeded"),
                                             record::required<&R::recording_manual_fix>("recordingManualFix"),
                                             record::required<&R::recorder_missing>("recorderMissing"),
                                             record::required<&R::game_access_denied>("gameAccessDenied"),
                                             record::required<&R::data_folder_problem>("dataFolderProblem"),
                                             record::required<&R::package_grant>("packageGrant"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

SyscheckReport syscheck_report() {
  SyscheckReport report;
  report.ptrace_blocked = platform::ptrace_blocked();
  std::filesystem::path program = platform::executable_path();
  // package_grant is set for a package install alone; otherwise it keeps its initial value.
  if (auto package = platform::package_install_of(program)) {
    platform::PtraceGrant grant = platform::ptrace_grant_of(*package);
    report.manual_fix = package_ptrace_fix(grant, *package);
    report.package_grant = package_grant_text(grant.kind);
  } else {
    report.manual_fix = ptrace_manual_fix(program);
  }
  report.session_type = session_type_from_env();
  report.game_access_denied = platform::game_access_denied();
  report.data_folder_problem = diag::data_folder_watch().problem();
  return report;
}

}  // namespace qm::syscheck
