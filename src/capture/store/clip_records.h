#pragma once
// What every clip record read shares: stored text is outside input, so its
// nesting is capped well below what could exhaust memory or patience.
#include "util/record_codec.h"

namespace qm::capture {

inline constexpr record::ReadLimits kClipRecordLimits{.max_depth = 64};

}  // namespace qm::capture
