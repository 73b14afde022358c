#pragma once
// The progress of one quest metric over a list of match summaries.
#include <cstdint>
#include <span>
#include <string_view>

#include "quests/match_summary.h"

namespace qm::quests {

// `mode` "brawl" keeps the brawl matches, "any" keeps all, every other mode
// the standard ones; an unknown metric, like an empty list, gives 0.
std::int64_t quests_metric_over_matches(std::string_view metric, std::string_view mode,
                                        std::span<const QuestMatchSummary> matches);

}  // namespace qm::quests
