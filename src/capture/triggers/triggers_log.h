#pragma once
// Where the triggers' log lines go.
#include <string_view>

#include "diag/log.h"

namespace qm::capture {

inline constexpr std::string_view kTriggersTarget = QM_TARGET("capture::triggers");

}  // namespace qm::capture
