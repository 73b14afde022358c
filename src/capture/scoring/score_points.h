#pragma once
// The parts of the impact score that take more than one line: the
// ultimate, the rejuv secures, the odds of the kills and the tight combo.
// Every value is unrounded, in double precision.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "capture/scoring/clip_facts.h"

namespace qm::capture {

// The bonus for K kills in one clip (0 below a double kill).
double multikill_bonus(std::int32_t kills);

// 0 without a cast; otherwise from the hero's kind.
double ult_points(const ClipFacts& facts);

struct ScoredPart {
  double points = 0;
  std::optional<std::string> detail;
};

// Each secure is worth more when taken against more enemies than allies.
ScoredPart rejuv_points(std::span<const NearbyCount> secures);

// How outnumbered the kills were; `bonus` is the multikill bonus, which the
// odds scale too. No detail when no kill had an enemy near.
ScoredPart odds_points(std::int32_t kills, std::span<const NearbyCount> kill_odds, double bonus);

// Events close together in time are worth more than the same events apart.
double combo_points(std::span<const double> event_times);

}  // namespace qm::capture
