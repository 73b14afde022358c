#include "syscheck/syscheck.h"

#include <cstdint>
#include <cstdlib>

#include "platform/ptrace_access.h"

namespace qm::syscheck {

bool valid_utf8(std::string_view text) {
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    if (lead < 0x80) extra = 0;
    else if ((lead >> 5) == 0x6) extra = 1;
    else if ((lead >> 4) == 0xE) extra = 2;
    else if ((lead >> 3) == 0x1E) extra = 3;
    else return false;
    if (text.size() - i <= extra) return false;
    std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < kMin[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> session_type_from_env() {
  const char* value = std::getenv("XDG_SESSION_TYPE");
  if (!value || !*value || !valid_utf8(value)) return std::nullopt;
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
