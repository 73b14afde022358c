#pragma once
// The log target of the in-game history harvest.
#include <string_view>

#include "diag/log.h"

namespace qm::history {

inline constexpr std::string_view kHistoryTarget = QM_TARGET("history");

}  // namespace qm::history
