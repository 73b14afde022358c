#pragma once
// The log target of the session poller.
#include <string_view>

#include "diag/log.h"

namespace qm::poller {

inline constexpr std::string_view kPollerTarget = QM_TARGET("poller");

}  // namespace qm::poller
