#pragma once
// Stage flags: boolean keys of a match record that say one step of the
// match's road happened (salts sent, paths known, accepted by a service).
// They are only ever raised; and the lifecycle ledger's rows of a match.
#include <cstdint>
#include <optional>
#include <string_view>

#include "matches/match_work.h"
#include "util/json.h"

namespace qm::matches {

// Sets the flag `flag` of the match's record to true and sends
// `match_status` with it as `stage`. A flag already true, a missing record
// or store, and a failed store send nothing.
void match_record_mark_stage(const MatchWork& work, std::uint64_t match_id, std::string_view flag);

// One lifecycle-ledger row of subject kind "match" for the match.
void ledger_match_stage(const MatchWork& work, std::uint64_t match_id, std::string_view stage, bool ok,
                        std::optional<Json> detail = std::nullopt);

}  // namespace qm::matches
