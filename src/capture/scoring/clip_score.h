#pragma once
// The impact score of one highlight, with its full explanation: what
// happened (factors with points), the fight's context (modifiers), the base
// sum, the effective multiplier and the total. The total decides whether a
// smart highlight is kept; the explanation is stored beside it.
#include "capture/scoring/clip_facts.h"
#include "capture/store/score_breakdown.h"

namespace qm::capture {

// Pure: every input, however odd, gives a breakdown whose multiplier is
// finite and whose total is never negative.
ScoreBreakdown clip_score_compute(const ClipFacts& facts);

}  // namespace qm::capture
