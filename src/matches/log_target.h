#pragma once
// The log target of the match tracker.
#include <string_view>

#include "diag/log.h"

namespace qm::matches {

inline constexpr std::string_view kMatchesTarget = QM_TARGET("matches");

}  // namespace qm::matches
