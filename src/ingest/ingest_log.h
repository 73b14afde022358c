#pragma once
// The log target of the match-ingestion back end.
#include <string_view>

#include "diag/log.h"

namespace qm::ingest {

inline constexpr std::string_view kIngestTarget = QM_TARGET("ingest");

}  // namespace qm::ingest
