#include "syscheck/syscheck.h"

#include <cstdint>
#include <cstdlib>

#include "platform/data_dir.h"
#include "platform/ptrace_access.h"
#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::syscheck {

std::optional<std::string> session_type_from_env() {
  const char* value = std::getenv("XDG_SESSION_TYPE");
  if (!value || !*value || !utf8_valid(value)) return std::nullopt;
  return std::string(value);
}

namespace {

// The path as one word of a POSIX shell, whatever characters it holds.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

}  // namespace

std::string ptrace_manual_fix(const std::filesystem::path& program) {
  std::string target = program.empty() ? std::string("\"$(command -v quillmarsh-rarivuzaz)\"")
                                        : shell_quoted(program.string());
  return "sudo setcap cap_sys_ptrace+ep " + target +
         "\n# Last resort, for the whole system: any program you run may then read the memory of your others.\n"
         "# sudo sysctl -w kernel.yama.ptrace_scope=0 && echo 'kernel.yama.ptrace_scope = 0' | sudo tee "
         "/etc/sysctl.d/60-quillmarsh-ptrace.conf";
}

const record::Codec& codec_for(record::Tag<SyscheckReport>) {
  using R = SyscheckReport;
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
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

SyscheckReport syscheck_report() {
  SyscheckReport report;
  report.ptrace_blocked = platform::ptrace_blocked();
  report.manual_fix = ptrace_manual_fix(platform::executable_path());
  report.session_type = session_type_from_env();
  report.game_access_denied = platform::game_access_denied();
  report.data_folder_problem = diag::data_folder_watch().problem();
  return report;
}

}  // namespace qm::syscheck
