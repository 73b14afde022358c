#pragma once
// How values of game messages appear in their JSON: integers of 64 bits as
// decimal text (JSON readers lose digits past 2^53), floats as numbers unless
// they are not finite.
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "util/json.h"

namespace qm::reader {

inline Json json_unsigned_text(std::uint64_t value) { return fmt::format("{}", value); }
inline Json json_signed_text(std::uint64_t bits) { return fmt::format("{}", static_cast<std::int64_t>(bits)); }
inline Json json_finite(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace qm::reader
