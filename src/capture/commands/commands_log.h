#pragma once
#include "diag/log.h"

namespace qm::capture {

// The capture commands log under the capture feature's module.
inline constexpr std::string_view kCaptureCommandsTarget = QM_TARGET("capture");

}  // namespace qm::capture
