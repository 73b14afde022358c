#pragma once
// What the quest evaluation keeps of one stored match record. Records come
// from every version of the match tracker and from damaged rows, so a field
// of the wrong type or size reads as 0 and no record can stop the
// evaluation.
#include <cstdint>
#include <span>
#include <vector>

#include "util/json.h"

namespace qm::quests {

struct QuestMatchSummary {
  std::int64_t stored_at = 0;  // ms since 1970 UTC; decides the period
  std::int64_t hero_id = 0;
  std::int64_t kills = 0;
  std::int64_t assists = 0;
  std::int64_t net_worth = 0;
  std::int64_t match_duration = 0;  // seconds
  bool standard = false;
  bool brawl = false;
  bool won = false;
};

// An integer number within 64 signed bits, or a text of an optional sign
// and decimal digits within them; anything else (a missing value, a
// fraction, an exponent, a boolean) reads as 0.
std::int64_t quest_json_int(const Json* value);

// One summary per usable record, in the given order. Records that are no
// object, or whose `summary` is missing or null, are skipped.
std::vector<QuestMatchSummary> quests_load_match_summaries(std::span<const Json> records);

}  // namespace qm::quests
