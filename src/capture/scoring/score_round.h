#pragma once
// How the score turns its double-precision points into whole numbers.
#include <cstdint>

namespace qm::capture {

// To the nearest integer with halves away from zero, saturating at the
// 64-bit limits; a NaN is 0.
std::int64_t score_round(double value);

}  // namespace qm::capture
