#pragma once
// The system check: what on this machine stands in the way of reading the
// game and of recording.
#include <optional>
#include <string>

#include "diag/data_folder_watch.h"
#include "util/json.h"

namespace qm::syscheck {

inline constexpr const char* kPtraceManualFix =
    "sudo sysctl -w kernel.yama.ptrace_scope=0 && echo 'kernel.yama.ptrace_scope = 0' | sudo tee "
    "/etc/sysctl.d/60-quillmarsh-ptrace.conf";

struct SyscheckReport {
  bool ptrace_blocked = false;
  std::optional<std::string> session_type;
  std::string manual_fix = kPtraceManualFix;
  bool recording_setup_needed = false;
  std::string recording_manual_fix;
  bool recorder_missing = false;
  bool game_access_denied = false;
  // The data folder cannot be written: what this session changes may not
  // be kept.
  std::optional<diag::DataFolderProblem> data_folder_problem;

  Json to_json() const;
};

// A fresh report from the machine as it is now.
SyscheckReport syscheck_report();

// XDG_SESSION_TYPE when it is set, valid UTF-8 and not empty, unchanged.
std::optional<std::string> session_type_from_env();

}  // namespace qm::syscheck
