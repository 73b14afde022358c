#pragma once
// The log target of the game reader service.
#include <string_view>

#include "diag/log.h"

namespace qm::reader {

inline constexpr std::string_view kReaderTarget = QM_TARGET("reader");

}  // namespace qm::reader
