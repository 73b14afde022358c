#include "syscheck/syscheck.h"

#include <cstdint>
#include <cstdlib>

#include "util/utf8.h"
#include "platform/ptrace_access.h"

namespace qm::syscheck {

std::optional<std::string> session_type_from_env() {
  const char* value = std::getenv("XDG_SESSION_TYPE");
  if (!value || !*value || !utf8_valid(value)) return std::nullopt;
  return std::string(value);
}

Json SyscheckReport::to_json() const {
  return Json{{"ptraceBlocked", ptrace_blocked},
              {"sessionType", session_type ? Json(*session_type) : Json(nullptr)},
              {"manualFix", manual_fix},
              {"recordingSetupNeeded", recording_setup_needed},
              {"recordingManualFix", recording_manual_fix},
              {"recorderMissing", recorder_missing},
              {"gameAccessDenied", game_access_denied}};
}

SyscheckReport syscheck_report() {
  SyscheckReport report;
  report.ptrace_blocked = platform::ptrace_blocked();
  report.session_type = session_type_from_env();
  report.game_access_denied = platform::game_access_denied();
  return report;
}

}  // namespace qm::syscheck
